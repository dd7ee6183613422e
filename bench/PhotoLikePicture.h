/*
 * Builds the same 1920 x 1080 test picture on every call, in two passes: painted layers through a
 * QPainter, then noise written straight into each pixel.
 */
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>

// Gradients, shapes, a plate-like sign with text, and sensor-like noise: JPEG
// sizes and times close to a camera picture rather than a flat one.
inline QImage photoLikePicture()
{
    QImage image(1920, 1080, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 1080);
    sky.setColorAt(0, QColor(90, 140, 200));
    sky.setColorAt(0.55, QColor(200, 210, 220));
    sky.setColorAt(1, QColor(60, 60, 65));
    painter.fillRect(image.rect(), sky);
    // The fixed seed 42 gives the shapes the same colours and boxes on every run.
    QRandomGenerator shapes(42);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 120; ++i) {
        painter.setBrush(QColor::fromRgb(shapes.bounded(256), shapes.bounded(256), shapes.bounded(256)));
        const QRect box(shapes.bounded(1920), shapes.bounded(1080), 20 + shapes.bounded(300),
                        20 + shapes.bounded(200));
        if (i % 2 == 0)
            painter.drawEllipse(box);
        else
            painter.drawRect(box);
    }
    painter.setBrush(Qt::white);
    painter.setPen(QPen(Qt::black, 4));
    painter.drawRect(860, 700, 400, 130);
    QFont font = painter.font();
    font.setPixelSize(90);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(860, 700, 400, 130), Qt::AlignCenter, QStringLiteral("ABC1D23"));
    // Painting ends here, before the pixels are changed directly below.
    painter.end();

    QRandomGenerator noise(7);
    for (int y = 0; y < image.height(); ++y) {
        // Reading a scanline as QRgb values works because Format_RGB32 stores one 32-bit value per
        // pixel.
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // bounded(17) gives 0 to 16, so n runs from -8 to 8. qBound then keeps each channel
            // within 0 to 255, so a red of 250 plus 8 stays 255.
            const int n = int(noise.bounded(17)) - 8;
            const QRgb p = line[x];
            line[x] = qRgb(qBound(0, qRed(p) + n, 255), qBound(0, qGreen(p) + n, 255),
                           qBound(0, qBlue(p) + n, 255));
        }
    }
    return image;
}
