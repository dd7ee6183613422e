/*
 * Turns QImage bitmaps into the engine's raw byte layout and into encoded files. toPixelData
 * copies row by row into one tightly packed buffer in blue, green, red order, choosing copy or
 * reordering through pixelFormatOf, and reports the bytes per pixel. encode writes through
 * QImageWriter into memory and returns empty on failure; encodeJpeg raises rtl::Error in that
 * case.
 */
#include "openalpr/PixelConversion.h"

#include "Error.h"

#include <QBuffer>
#include <QImageWriter>

#include <cstring>

namespace
{

// How a bitmap format lays out a pixel's bytes, compared with the engine's
// blue, green, red (, fourth) order.
enum class PixelLayout {
    EngineOrder, // already in the engine's byte order
    RgbBytes,    // red, green, blue (, fourth) in memory
    // A native-endian word, so its byte order in memory depends on the platform; it is read
    // through qRed and the related accessors.
    ArgbWords,   // one 0xAARRGGBB word per pixel
};

struct PixelFormat {
    int bytesPerPixel;
    PixelLayout layout;
};

PixelFormat pixelFormatOf(QImage::Format format)
{
    switch (format) {
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8:
    case QImage::Format_Alpha8:
        return {1, PixelLayout::EngineOrder};
    case QImage::Format_RGB16:
    case QImage::Format_Grayscale16:
        return {2, PixelLayout::EngineOrder};
    case QImage::Format_BGR888:
        return {3, PixelLayout::EngineOrder};
    case QImage::Format_RGB888:
        return {3, PixelLayout::RgbBytes};
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
        return {4, PixelLayout::RgbBytes};
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return {4, PixelLayout::ArgbWords};
    default:
        // Any other format raises before anything is allocated.
        throw rtl::Error(QStringLiteral("Unsupported bitmap format"));
    }
}

// Swaps red and blue; a fourth byte stays where it is.
void convertRgbBytesRow(const uchar *source, uchar *target, int width, int bytesPerPixel)
{
    for (int x = 0; x < width; ++x) {
        const uchar *pixel = source + qsizetype(x) * bytesPerPixel;
        uchar *out = target + qsizetype(x) * bytesPerPixel;
        out[0] = pixel[2];
        out[1] = pixel[1];
        out[2] = pixel[0];
        if (bytesPerPixel == 4)
            out[3] = pixel[3];
    }
}

void convertArgbWordsRow(const uchar *source, uchar *target, int width)
{
    for (int x = 0; x < width; ++x) {
        // Reading whole words and splitting them with qBlue and the rest gives the same bytes on
        // either byte order.
        const QRgb pixel = reinterpret_cast<const QRgb *>(source)[x];
        uchar *out = target + qsizetype(x) * 4;
        out[0] = uchar(qBlue(pixel));
        out[1] = uchar(qGreen(pixel));
        out[2] = uchar(qRed(pixel));
        // For RGB32 this byte is always 0xFF.
        out[3] = uchar(qAlpha(pixel));
    }
}

} // namespace

namespace PixelConversion
{

QByteArray toPixelData(const QImage &bitmap, int &bytesPerPixel)
{
    // Zero also marks a null bitmap, which gives an empty result.
    bytesPerPixel = 0;
    if (bitmap.isNull())
        return {};
    const PixelFormat format = pixelFormatOf(bitmap.format());

    const int width = bitmap.width();
    const int height = bitmap.height();
    // Rows are packed with no padding, unlike QImage scanlines, which are 32-bit aligned: a
    // 101-pixel RGB888 row is 303 bytes here and 304 in QImage.
    const qsizetype rowBytes = qsizetype(width) * format.bytesPerPixel;
    // Left uninitialised because the loop below writes every byte.
    QByteArray buffer(rowBytes * height, Qt::Uninitialized);
    for (int y = 0; y < height; ++y) {
        const uchar *source = bitmap.constScanLine(y);
        auto *target = reinterpret_cast<uchar *>(buffer.data() + rowBytes * y);
        switch (format.layout) {
        case PixelLayout::RgbBytes:
            convertRgbBytesRow(source, target, width, format.bytesPerPixel);
            break;
        case PixelLayout::ArgbWords:
            convertArgbWordsRow(source, target, width);
            break;
        case PixelLayout::EngineOrder:
            // Copies only width times bytes per pixel, dropping QImage's row padding.
            std::memcpy(target, source, size_t(rowBytes));
            break;
        }
    }
    // Set only on success; an exception from pixelFormatOf leaves it at 0.
    bytesPerPixel = format.bytesPerPixel;
    return buffer;
}

QByteArray encode(const QImage &bitmap, const char *format, Encoding encoding, QString *reason)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // Quality and compression are passed as given; the writer uses whichever its format
    // understands.
    writer.setQuality(encoding.quality);
    writer.setCompression(encoding.compression);
    if (writer.write(bitmap))
        return bytes;
    // The writer's text is returned only when the caller passes a place for it.
    if (reason != nullptr)
        *reason = writer.errorString();
    return QByteArray();
}

QByteArray encodeJpeg(const QImage &bitmap)
{
    QString reason;
    // -1 keeps the writer's default compression.
    QByteArray bytes = encode(bitmap, "jpeg", {kJpegQuality, -1}, &reason);
    if (bytes.isEmpty())
        throw rtl::Error(QStringLiteral("No se pudo preparar la imagen para el reconocimiento."),
                         QStringLiteral("Codificación JPEG: %1").arg(reason));
    return bytes;
}

} // namespace PixelConversion
