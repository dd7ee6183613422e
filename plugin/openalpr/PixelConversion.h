#pragma once

// Bitmaps in the forms the engine takes: raw pixel rows in its byte order,
// or JPEG bytes.

#include <QByteArray>
#include <QImage>

namespace PixelConversion
{

// Rows from the top, width x bytes-per-pixel bytes each, pixels in blue,
// green, red (, fourth) order; raises "Unsupported bitmap format". A null
// bitmap gives no bytes and 0 bytes per pixel.
QByteArray toPixelData(const QImage &bitmap, int &bytesPerPixel);

// The JPEG bytes handed to the engine for a bitmap, at kJpegQuality.
QByteArray encodeJpeg(const QImage &bitmap);
inline constexpr int kJpegQuality = 95;

} // namespace PixelConversion
