/*
 * Decodes encoded pictures into upright, reduced QImages, or reports why it cannot. decode first
 * calls inspect to learn the format, stored size and orientation from the header alone, and
 * refuses by area before any pixel is decoded. It then sends JPEG to JpegDecoder, which reduces in
 * the DCT, PNG to PngDecoder, which decodes whole and then scales down, and anything else to
 * QImageReader. Each route returns a Decoded whose asEncoded says whether the bitmap equals what
 * the bytes store. reduction and upright serve these routes and are exposed to callers too.
 */
#include "openalpr/PictureDecoder.h"

#include "openalpr/JpegDecoder.h"
#include "openalpr/PngDecoder.h"

#include <QBuffer>
#include <QImageReader>
#include <QTransform>

namespace PictureDecoder
{

namespace
{

qint64 area(QSize size)
{
    // qint64 because the product of two int sides can pass the int range, as 50000 x 50000 does.
    return qint64(size.width()) * size.height();
}

} // namespace

QString tooLargeText(QSize size)
{
    return QStringLiteral("La imagen es demasiado grande (%1 x %2 píxeles); se admiten hasta %3 megapíxeles.")
        .arg(size.width())
        .arg(size.height())
        .arg(kMaxPixels / 1'000'000);
}

namespace
{

Decoded problem(Problem kind, QString cause, QString text = QString())
{
    Decoded decoded;
    decoded.problem = kind;
    decoded.cause = std::move(cause);
    decoded.text = std::move(text);
    return decoded;
}

QImage reduced(const QImage &picture, int by)
{
    // Returns the same picture unscaled; QImage shares its data instead of copying it.
    if (by == 1)
        return picture;
    // Integer division drops the remainder: 4001 x 3001 reduced by 2 gives 2000 x 1500.
    return picture.scaled(picture.width() / by, picture.height() / by, Qt::IgnoreAspectRatio,
                          Qt::SmoothTransformation);
}

Decoded decodeJpeg(const QByteArray &bytes, const Header &header)
{
    const int by = reduction(header.size);
    JpegDecoder::Pixels pixels = JpegDecoder::decode(bytes, by);
    // Checked before the null picture, because a truncated JPEG can still yield a full, padded
    // bitmap, and it is refused all the same.
    if (pixels.endedEarly)
        return problem(Problem::Damaged,
                       QStringLiteral("los datos JPEG terminan antes del final de la imagen"));
    if (pixels.picture.isNull())
        return problem(Problem::Damaged, pixels.error);
    const bool turned = header.orientation != QImageIOHandler::TransformationNone;
    return {
        upright(std::move(pixels.picture), header.orientation), !turned && by == 1, Problem::None, {}, {}};
}

Decoded decodePng(const QByteArray &bytes, const Header &header)
{
    // Checked on the claimed size before PngDecoder allocates the full bitmap, since PNG has no
    // reduced decoding.
    if (area(header.size) > kMaxPngPixels)
        return problem(
            Problem::TooLarge,
            QStringLiteral("PNG de %1 x %2 píxeles").arg(header.size.width()).arg(header.size.height()),
            QStringLiteral("La imagen PNG es demasiado grande (%1 x %2 píxeles); en PNG se admiten "
                           "hasta %3 megapíxeles. Guárdela como JPEG.")
                .arg(header.size.width())
                .arg(header.size.height())
                .arg(kMaxPngPixels / 1'000'000));
    PngDecoder::Pixels pixels = PngDecoder::decode(bytes);
    if (pixels.picture.isNull())
        return problem(pixels.damaged ? Problem::Damaged : Problem::NotAPicture, pixels.error);
    const int by = reduction(header.size);
    return {reduced(pixels.picture, by), by == 1, Problem::None, {}, {}};
}

// Other formats through Qt, which bounds what it allocates itself.
Decoded decodeOther(const QByteArray &bytes)
{
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Qt applies the orientation here, so upright is not called, and the reduction below uses the
    // turned size.
    reader.setAutoTransform(true);
    QImage picture;
    if (!reader.read(&picture) || picture.isNull())
        return problem(Problem::NotAPicture, reader.errorString());
    // Never asEncoded: only JPEG and PNG bytes are offered to the engine.
    return {reduced(picture, reduction(picture.size())), false, Problem::None, {}, {}};
}

} // namespace

Header inspect(const QByteArray &bytes)
{
    Header header;
    if (JpegDecoder::isJpeg(bytes)) {
        JpegDecoder::Header jpeg;
        // A JPEG signature with an unreadable header leaves the format empty, which decode refuses
        // at its isJpeg check instead of passing the data to Qt.
        if (JpegDecoder::readHeader(bytes, jpeg))
            header = {QByteArrayLiteral("jpeg"), jpeg.size, jpeg.orientation};
        return header;
    }
    if (PngDecoder::isPng(bytes)) {
        const QSize size = PngDecoder::claimedSize(bytes);
        // An empty claimed size leaves the format empty as well.
        if (!size.isEmpty())
            header = {QByteArrayLiteral("png"), size, QImageIOHandler::TransformationNone};
        return header;
    }
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (reader.canRead())
        header = {reader.format(), reader.size(), reader.transformation()};
    return header;
}

Decoded decode(const QByteArray &bytes, const QByteArray &format)
{
    if (bytes.isEmpty())
        return problem(Problem::NotAPicture, QStringLiteral("no data"));
    const Header header = inspect(bytes);
    // A required format that differs refuses even a valid picture of another kind.
    if (!format.isEmpty() && header.format != format)
        return problem(Problem::NotAPicture,
                       QStringLiteral("no %1 picture").arg(QString::fromLatin1(format)));
    // Applies to every format, before any decoder allocates a bitmap.
    if (area(header.size) > kMaxPixels)
        return problem(Problem::TooLarge,
                       QStringLiteral("%1 x %2 píxeles").arg(header.size.width()).arg(header.size.height()),
                       tooLargeText(header.size));
    if (header.format == "jpeg")
        return decodeJpeg(bytes, header);
    if (header.format == "png")
        return decodePng(bytes, header);
    // Reached when the JPEG signature is present but its header could not be read.
    if (JpegDecoder::isJpeg(bytes))
        return problem(Problem::NotAPicture, QStringLiteral("no JPEG header"));
    return decodeOther(bytes);
}

int reduction(QSize size)
{
    int by = 1;
    // Each halving divides the area by 4; for 48 MP, 48/4 = 12 ≥ 12 gives 2, then 48/16 = 3 < 12
    // stops there, keeping 12 MP. The result never exceeds 8.
    while (by < 8 && area(size) / (4 * qint64(by) * by) >= kKeptPixels)
        by *= 2;
    return by;
}

// As Qt applies it: mirror and flip, then a quarter turn clockwise.
QImage upright(QImage picture, QImageIOHandler::Transformations orientation)
{
    if (orientation == QImageIOHandler::TransformationNone)
        return picture;
    // In Qt's flags Rotate270 is Mirror, Flip and Rotate90 together; one rotation gives the same
    // picture in a single pass.
    if (orientation == QImageIOHandler::TransformationRotate270)
        return picture.transformed(QTransform().rotate(270));
    // Rotate180 is Mirror with Flip, so it needs no rotation after this.
    picture = std::move(picture).mirrored(orientation.testFlag(QImageIOHandler::TransformationMirror),
                                          orientation.testFlag(QImageIOHandler::TransformationFlip));
    if (orientation.testFlag(QImageIOHandler::TransformationRotate90))
        picture = picture.transformed(QTransform().rotate(90));
    return picture;
}

} // namespace PictureDecoder
