#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QString>

// A white plate with a black frame and dark characters, in a larger picture
// of grey background with some clutter.
struct RenderedPlate {
    QImage picture;
    QRect plate;
};

// A white plate with a black frame and dark characters of pixelSize, its
// top left corner at at; the plate's rectangle.
inline QRect drawPlate(QPainter &p, const QString &text, QPoint at, int pixelSize = 46)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(pixelSize);
    p.setFont(font);
    const int margin = pixelSize * 30 / 46;
    const QRect plate(at,
                      QSize(QFontMetrics(font).horizontalAdvance(text) + 2 * margin, pixelSize * 70 / 46));
    p.fillRect(plate, Qt::white);
    p.setPen(QPen(Qt::black, 3));
    p.drawRect(plate.adjusted(2, 2, -3, -3));
    p.drawText(plate, Qt::AlignCenter, text);
    return plate;
}

inline RenderedPlate renderPlate(const QString &text, QSize size = QSize(800, 600),
                                 QPoint at = QPoint(250, 260))
{
    RenderedPlate r;
    r.picture = QImage(size, QImage::Format_RGB888);
    r.picture.fill(QColor(110, 115, 120));
    QPainter p(&r.picture);
    p.fillRect(QRect(40, 40, 120, 300), QColor(60, 60, 60));
    p.fillRect(QRect(size.width() - 200, 80, 150, 40), QColor(200, 200, 190));
    r.plate = drawPlate(p, text, at);
    return r;
}
