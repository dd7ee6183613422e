#pragma once

// Encoded pictures made on the spot: JPEGs with an EXIF orientation, large
// JPEGs written row by row (no full-size bitmap), headers that claim another
// size.

#include "ExifOrientation.h"
#include "LargeJpeg.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QtEndian>

namespace picturetest
{

inline QByteArray encoded(const QImage &image, const char *format, int quality = 90)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

// The JPEG with a big-endian EXIF orientation segment right after its
// start-of-image marker.
inline QByteArray withOrientation(const QByteArray &jpeg, int orientation)
{
    return jpeg.first(2) + exifOrientation(orientation, true) + jpeg.sliced(2);
}

// A JPEG whose frame header (SOF0) claims width x height.
inline QByteArray claimingJpegSize(const QByteArray &jpeg, quint16 width, quint16 height)
{
    QByteArray bytes = jpeg;
    const qsizetype sof = bytes.indexOf(QByteArray("\xFF\xC0", 2));
    if (sof < 0)
        qFatal("no baseline frame header");
    qToBigEndian(height, bytes.data() + sof + 5);
    qToBigEndian(width, bytes.data() + sof + 7);
    return bytes;
}

// A PNG whose IHDR claims width x height (its CRC no longer fits).
inline QByteArray claimingPngSize(const QByteArray &png, quint32 width, quint32 height)
{
    QByteArray bytes = png;
    qToBigEndian(width, bytes.data() + 16);
    qToBigEndian(height, bytes.data() + 20);
    return bytes;
}

} // namespace picturetest
