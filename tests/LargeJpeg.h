#pragma once

// Colour JPEGs of any size written row by row, so that no full-size bitmap is
// ever held: the tests' and the benches' large photos.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdio>
#include <functional>

#include <jpeglib.h>

namespace picturetest
{

// Fills one RGB row (width * 3 bytes) of row y.
using RowPainter = std::function<void(int y, uchar *rgb)>;

// A colour JPEG of width x height written to a file, row after row from top.
inline bool writeLargeJpeg(const QString &path, int width, int height, const RowPainter &paint,
                           int quality = 85)
{
    FILE *out = std::fopen(QFile::encodeName(path).constData(), "wb");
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
