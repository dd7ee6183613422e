#include "capture/MaskPicture.h"

#include <QPainter>

#include <limits>

bool MaskPicture::hidesEverything(const QImage &mask)
{
    const QImage rgb = mask.convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar *row = rgb.constScanLine(y);
        for (int x = 0; x < rgb.width(); ++x) {
            const uchar *p = row + 3 * x;
            if (p[0] + p[1] + p[2] >= 3 * 128)
                return false;
        }
    }
    return true;
}

QImage MaskPicture::open(QSize size)
{
    QImage mask(size, QImage::Format_RGB32);
    mask.fill(Qt::white);
    return mask;
}

bool MaskPicture::isIndexed(const QImage &picture)
{
    return picture.format() == QImage::Format_Indexed8 || picture.format() == QImage::Format_Mono ||
           picture.format() == QImage::Format_MonoLSB;
}

uint MaskPicture::nearestIndex(const QImage &picture, const QColor &colour)
{
    const QList<QRgb> table = picture.colorTable();
    if (table.isEmpty())
        return picture.depth() == 1 ? (qGray(colour.rgb()) >= 128 ? 1u : 0u) : uint(qGray(colour.rgb()));
    uint best = 0;
    int bestDistance = std::numeric_limits<int>::max();
    for (int i = 0; i < table.size(); ++i) {
        const int dr = qRed(table[i]) - colour.red();
        const int dg = qGreen(table[i]) - colour.green();
        const int db = qBlue(table[i]) - colour.blue();
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = uint(i);
        }
    }
    return best;
}

void MaskPicture::stampDisc(QImage &picture, const QRect &box, const QColor &colour)
{
    if (picture.isNull())
        return;
    if (!isIndexed(picture)) {
        QPainter painter(&picture);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(QRectF(box));
        return;
    }
    const uint index = nearestIndex(picture, colour);
    const double radius = box.width() / 2.0;
    const QPointF centre(box.x() + radius, box.y() + radius);
    const QRect inside = box & picture.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const double dx = x + 0.5 - centre.x();
            const double dy = y + 0.5 - centre.y();
            if (dx * dx + dy * dy <= radius * radius)
                picture.setPixel(x, y, index);
        }
    }
}

void MaskPicture::flood(QImage &picture, const QColor &colour)
{
    if (picture.isNull())
        return;
    if (isIndexed(picture))
        picture.fill(nearestIndex(picture, colour));
    else
        picture.fill(colour);
}
