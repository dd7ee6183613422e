#pragma once

// Encoded pictures made on the spot: JPEGs with an EXIF orientation, large
// JPEGs written row by row (no full-size bitmap), headers that claim another
// size.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QtEndian>

#include <cstdio>
#include <functional>

#include <jpeglib.h>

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

// An APP1 segment holding only the EXIF orientation tag, placed right after
// the start-of-image marker: "Exif\0\0", a big-endian TIFF header, one
// directory with one entry (tag 0x0112, type short, count 1).
inline QByteArray withOrientation(const QByteArray &jpeg, int orientation)
{
    QByteArray tiff("MM\0\x2A\0\0\0\x08", 8);
    tiff += QByteArray("\0\x01", 2);                                       // one entry
    tiff += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8);                     // orientation, short, 1
    tiff += char(0) + QByteArray(1, char(orientation)) + QByteArray(2, 0); // value
    tiff += QByteArray(4, 0);                                              // no next directory
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    const quint16 length = quint16(payload.size() + 2);
    segment += char(length >> 8);
    segment += char(length & 0xFF);
    segment += payload;
    return jpeg.first(2) + segment + jpeg.sliced(2);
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

// Fills one RGB row (width * 3 bytes) of row y.
using RowPainter = std::function<void(int y, uchar *rgb)>;

// A colour JPEG of any size written row by row to a file.
inline bool writeLargeJpeg(const QString &path, int width, int height, const RowPainter &paint,
                           int quality = 85)
{
    FILE *out = std::fopen(path.toLocal8Bit().constData(), "wb");
    if (out == nullptr)
        return false;
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, out);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    QByteArray row(qsizetype(width) * 3, 0);
    while (info.next_scanline < info.image_height) {
        paint(int(info.next_scanline), reinterpret_cast<uchar *>(row.data()));
        JSAMPROW pointer = reinterpret_cast<JSAMPROW>(row.data());
        jpeg_write_scanlines(&info, &pointer, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(out) == 0;
}

} // namespace picturetest
