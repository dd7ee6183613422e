#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

// Small pictures in memory, as a camera would send them.
namespace cameratest
{

inline QImage sampleImage()
{
    QImage image(32, 24, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 40));
    return image;
}

inline QByteArray encoded(const char *format)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    sampleImage().save(&buffer, format);
    return data;
}

inline QByteArray jpegBytes()
{
    return encoded("JPEG");
}
inline QByteArray pngBytes()
{
    return encoded("PNG");
}
inline QByteArray bmpBytes()
{
    return encoded("BMP");
}

// A photo-sized picture whose encoding is mostly picture data, cut in half:
// the cut falls inside the picture data, which the decoder fills up.
inline QByteArray halfEncoded(const char *format)
{
    QImage image(320, 240, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7 + y) % 256, (y * 5) % 256, (x * y) % 256));
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return data.first(data.size() / 2);
}

} // namespace cameratest
