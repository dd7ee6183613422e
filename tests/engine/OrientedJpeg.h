#pragma once

// JPEG pictures as a telephone stores them: the pixels as the sensor saw
// them and an EXIF orientation tag saying how to turn them upright.

#include "ExifOrientation.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QTransform>

// The pixels a picture stores so that its orientation tag (1 to 8, as
// EXIF numbers them) shows them as the upright picture.
inline QImage storedFor(const QImage &upright, int orientation)
{
    const auto turned = [&](int degrees) {
        return upright.transformed(QTransform().rotate(degrees));
    };
    switch (orientation) {
    case 2:
        return upright.mirrored(true, false);
    case 3:
        return turned(180);
    case 4:
        return upright.mirrored(false, true);
    case 5: // transposed
        return turned(90).mirrored(true, false);
    case 6: // shown turned a quarter clockwise
        return turned(-90);
    case 7: // transposed across the other diagonal
        return turned(90).mirrored(false, true);
    case 8: // shown turned a quarter anticlockwise
        return turned(90);
    default:
        return upright;
    }
}

// The upright picture stored as the orientation tag says, as JPEG bytes
// carrying the tag right after the start-of-picture marker.
inline QByteArray orientedJpeg(const QImage &upright, int orientation, bool bigEndian = false)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    storedFor(upright, orientation).save(&buffer, "JPEG", 95);
    return bytes.left(2) + picturetest::exifOrientation(orientation, bigEndian) + bytes.mid(2);
}
