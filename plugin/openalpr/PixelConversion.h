#pragma once

// Bitmaps in the forms the engine takes: raw pixel rows in its byte order,
// or JPEG bytes.

#include <QByteArray>
#include <QImage>
#include <QString>

namespace PixelConversion
{

// Rows from the top, width x bytes-per-pixel bytes each, pixels in blue,
// green, red (, fourth) order; raises "Unsupported bitmap format". A null
// bitmap gives no bytes and 0 bytes per pixel.
QByteArray toPixelData(const QImage &bitmap, int &bytesPerPixel);

// How a picture is encoded: Qt's 0-100 quality and compression, -1 for the
// format's default.
struct Encoding {
    int quality = -1;
    int compression = -1;
};

// The bitmap encoded in the format; empty, with the writer's reason, when it
// cannot be.
QByteArray encode(const QImage &bitmap, const char *format, Encoding encoding, QString *reason);

// The JPEG bytes handed to the engine for a bitmap, at kJpegQuality.
QByteArray encodeJpeg(const QImage &bitmap);
inline constexpr int kJpegQuality = 95;

} // namespace PixelConversion
