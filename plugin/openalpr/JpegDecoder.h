#pragma once

// JPEG pictures through libjpeg: the header alone (size, EXIF orientation),
// and the pixels reduced by 1/2, 1/4 or 1/8 in the DCT while decoding, so a
// large photo never needs its full-size bitmap.

#include <QByteArray>
#include <QImage>
#include <QImageIOHandler>
#include <QSize>
#include <QString>

namespace JpegDecoder
{

struct Header {
    QSize size; // as stored, before the orientation
    QImageIOHandler::Transformations orientation = QImageIOHandler::TransformationNone;
};

struct Pixels {
    QImage picture;          // as stored; null when the data is no JPEG picture
    bool endedEarly = false; // the data ended before the picture did
    QString error;           // libjpeg's reason for a null picture
};

bool isJpeg(const QByteArray &bytes);

// False when the data has no readable JPEG header.
bool readHeader(const QByteArray &bytes, Header &header);

// Decodes at 1/reduction of the stored size (1, 2, 4 or 8): grey pictures as
// Grayscale8, the others as RGB32.
Pixels decode(const QByteArray &bytes, int reduction);

// The EXIF orientation tag (1 to 8) in an APP1 segment's data, as Qt names
// it; none for anything else.
QImageIOHandler::Transformations exifOrientation(QByteArrayView app1);

} // namespace JpegDecoder
