/*
 * Reads, builds, saves and paints detection masks held as QImage. The read functions convert the
 * mask to 24-bit RGB, so every pixel is three bytes however the mask was stored, and they judge
 * each pixel with isWhite. Painting takes two paths: a QPainter for direct-colour pictures, and
 * for palette pictures the palette entry nearest to the colour, written pixel by pixel or by fill.
 * save writes through QSaveFile, so a failed write leaves any earlier file untouched, and it
 * raises rtl::Error with a message for the user and the path with the cause.
 */
#include "capture/MaskPicture.h"

#include "Error.h"

#include <QDir>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>

#include <limits>

namespace
{

bool isWhite(const uchar *rgb)
{
    // The channel sum at least 3×128 means the mean is 128 or more. Example: (200, 100, 90) sums
    // to 390 ≥ 384, so it counts as white.
    return rgb[0] + rgb[1] + rgb[2] >= 3 * 128;
}

} // namespace

bool MaskPicture::hidesEverything(const QImage &mask)
{
    // Converting gives three bytes per pixel, so pixel x starts at byte 3·x of its row.
    const QImage rgb = mask.convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar *row = rgb.constScanLine(y);
        for (int x = 0; x < rgb.width(); ++x) {
            // Stops at the first white pixel, so a mostly white mask returns after only a few
            // pixels.
            if (isWhite(row + 3 * x))
                return false;
        }
    }
    return true;
}

QImage MaskPicture::hiddenAreas(const QImage &mask)
{
    const QImage rgb = mask.convertToFormat(QImage::Format_RGB888);
    // One byte of alpha per pixel: 0 (clear) where the mask is white, 255 (opaque) where it hides
    // the picture.
    QImage hidden(rgb.size(), QImage::Format_Alpha8);
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar *row = rgb.constScanLine(y);
        uchar *out = hidden.scanLine(y);
        for (int x = 0; x < rgb.width(); ++x)
            out[x] = isWhite(row + 3 * x) ? 0 : 255;
    }
    return hidden;
}

QImage MaskPicture::open(QSize size)
{
    QImage mask(size, QImage::Format_RGB32);
    // All white, so every pixel is searched.
    mask.fill(Qt::white);
    return mask;
}

void MaskPicture::save(const QImage &mask, const QString &path)
{
    QSaveFile file(path);
    QString reason;
    // The picture goes to a temporary file; only commit replaces the file at path.
    if (file.open(QIODevice::WriteOnly)) {
        QImageWriter writer(&file, "png");
        if (!writer.write(mask))
            reason = writer.errorString();
        else if (file.commit())
            return;
    }
    // The writer's reason, when there is one, comes before the file's own error.
    if (reason.isEmpty())
        reason = file.errorString();
    // Throws away the temporary file, so any file already at path is left as it was.
    file.cancelWriting();
    throw rtl::Error(QStringLiteral("No se pudo guardar la máscara. Elija otra carpeta o libere espacio en "
                                    "el disco."),
                     QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), reason));
}

bool MaskPicture::isIndexed(const QImage &picture)
{
    return picture.format() == QImage::Format_Indexed8 || picture.format() == QImage::Format_Mono ||
           picture.format() == QImage::Format_MonoLSB;
}

uint MaskPicture::nearestIndex(const QImage &picture, const QColor &colour)
{
    const QList<QRgb> table = picture.colorTable();
    // Without a colour table, a 1-bit picture takes 1 for a grey of 128 or more and 0 otherwise,
    // and an 8-bit picture takes the grey value itself as its index.
    if (table.isEmpty())
        return picture.depth() == 1 ? (qGray(colour.rgb()) >= 128 ? 1u : 0u) : uint(qGray(colour.rgb()));
    uint best = 0;
    int bestDistance = std::numeric_limits<int>::max();
    for (int i = 0; i < table.size(); ++i) {
        const int dr = qRed(table[i]) - colour.red();
        const int dg = qGreen(table[i]) - colour.green();
        const int db = qBlue(table[i]) - colour.blue();
        const int distance = dr * dr + dg * dg + db * db;
        // Squared RGB distance; the strict comparison keeps the lowest index when two entries are
        // equally near.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = uint(i);
        }
    }
    return best;
}

void MaskPicture::stampEllipse(QImage &picture, const QRect &box, const QColor &colour)
{
    if (picture.isNull())
        return;
    if (!isIndexed(picture)) {
        QPainter painter(&picture);
        // No pen, so only the fill is drawn and the ellipse does not grow by a stroke.
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(QRectF(box));
        return;
    }
    const uint index = nearestIndex(picture, colour);
    const double rx = box.width() / 2.0;
    const double ry = box.height() / 2.0;
    const QPointF centre(box.x() + rx, box.y() + ry);
    // Only pixels inside both the box and the picture are visited, so a box that reaches past the
    // picture's edge is clipped.
    const QRect inside = box & picture.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const double dx = (x + 0.5 - centre.x()) / rx;
            const double dy = (y + 0.5 - centre.y()) / ry;
            // A pixel is set when its centre lies inside the ellipse. Example: box (0,0,4,4) gives
            // centre (2,2) and radii 2; pixel (1,0) gives dx=−0.25, dy=−0.75, sum 0.625, so it is
            // set, while pixel (0,0) gives 1.125, so it is not.
            if (dx * dx + dy * dy <= 1)
                picture.setPixel(x, y, index);
        }
    }
}

void MaskPicture::flood(QImage &picture, const QColor &colour)
{
    if (picture.isNull())
        return;
    // For a palette picture, the uint fill is a palette index.
    if (isIndexed(picture))
        picture.fill(nearestIndex(picture, colour));
    else
        picture.fill(colour);
}
