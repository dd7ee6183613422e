#pragma once

// The EXIF orientation tag as a telephone writes it into a JPEG.

#include <QByteArray>
#include <QStringBuilder>

namespace picturetest
{

// An APP1 segment holding the EXIF orientation tag (1 to 8) alone, in the
// given byte order: "Exif\0\0", a TIFF header, and one IFD of one entry.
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

} // namespace picturetest
