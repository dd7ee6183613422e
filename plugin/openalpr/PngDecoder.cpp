/*
 * Recognises PNG data by its eight-byte signature, reads the size its IHDR chunk claims without
 * decoding, and decodes whole pictures through libpng's simplified reader. decode reads the
 * header, allocates a QImage, then has libpng fill it; a failure at either stage leaves the
 * picture null with libpng's message, and a failure after the header also sets damaged.
 */
#include "openalpr/PngDecoder.h"

#include <QtEndian>

#include <png.h>

namespace PngDecoder
{

namespace
{

const QByteArrayView kSignature("\x89PNG\r\n\x1A\n", 8);

// Byte order of QImage's 32-bit formats in memory.
constexpr png_uint_32 kFormat = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;

} // namespace

bool isPng(const QByteArray &bytes)
{
    return bytes.startsWith(kSignature);
}

// Signature, then the IHDR chunk: length, "IHDR", width, height.
QSize claimedSize(const QByteArray &bytes)
{
    // Bytes 8 to 11 hold the chunk length, 12 to 15 its type, 16 to 19 the width and 20 to 23 the
    // height, hence the 24-byte minimum.
    if (!isPng(bytes) || bytes.size() < 24 || QByteArrayView(bytes).sliced(12, 4) != "IHDR")
        return {};
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const quint32 width = qFromBigEndian<quint32>(data + 16);
    const quint32 height = qFromBigEndian<quint32>(data + 20);
    // Zero sizes are refused, and values above 0x7FFFFFFF would not fit QSize's int.
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
        return {};
    return QSize(static_cast<int>(width), static_cast<int>(height));
}

Pixels decode(const QByteArray &bytes)
{
    Pixels pixels;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.constData(), static_cast<size_t>(bytes.size()))) {
        pixels.error = QString::fromLatin1(image.message);
        return pixels;
    }
    const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    // libpng then writes bytes in the same order as the QImage allocated below.
    image.format = kFormat;
    QImage picture(static_cast<int>(image.width), static_cast<int>(image.height),
                   alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // The header read succeeded, so the image must be freed here before returning.
    if (picture.isNull()) {
        png_image_free(&image);
        pixels.error = QStringLiteral("no memory for %1 x %2 pixels").arg(image.width).arg(image.height);
        return pixels;
    }
    // The picture's bytesPerLine is the row stride, so libpng respects any row padding.
    if (!png_image_finish_read(&image, nullptr, picture.bits(),
                               static_cast<png_int_32>(picture.bytesPerLine()), nullptr)) {
        pixels.damaged = true;
        pixels.error = QString::fromLatin1(image.message);
        return pixels;
    }
    pixels.picture = std::move(picture);
    return pixels;
}

} // namespace PngDecoder
