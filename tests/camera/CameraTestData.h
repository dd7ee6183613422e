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

} // namespace cameratest
