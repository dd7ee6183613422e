#pragma once

// JPEG pictures as a telephone stores them: the pixels as the sensor saw
// them and an EXIF orientation tag saying how to turn them upright.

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

// An APP1 segment holding the EXIF orientation tag alone, in the given
// byte order: "Exif\0\0", a TIFF header, and one IFD of one entry.
inline QByteArray exifOrientation(int orientation, bool bigEndian = false)
{
    QByteArray tiff;
    const auto put = [&](quint32 value, int size) {
        for (int i = 0; i < size; ++i) {
            const int shift = bigEndian ? 8 * (size - 1 - i) : 8 * i;
            tiff.append(static_cast<char>((value >> shift) & 0xFF));
        }
    };
    tiff.append(bigEndian ? "MM" : "II");
    put(42, 2);
    put(8, 4); // the first IFD right after the header
    put(1, 2); // one entry
    put(0x0112, 2);
    put(3, 2); // SHORT
    put(1, 4); // one value, held in the entry
    put(quint32(orientation), 2);
    put(0, 2);
    put(0, 4); // no further IFD
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    const int length = static_cast<int>(payload.size()) + 2;
    return QByteArray("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + payload;
}

// The upright picture stored as the orientation tag says, as JPEG bytes
// carrying the tag right after the start-of-picture marker.
inline QByteArray orientedJpeg(const QImage &upright, int orientation, bool bigEndian = false)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    storedFor(upright, orientation).save(&buffer, "JPEG", 95);
    return bytes.left(2) + exifOrientation(orientation, bigEndian) + bytes.mid(2);
}
