#pragma once

// Picture files as the facade and the capture window read them: decoded
// upright and reduced as PictureDecoder does, and kept with their encoded
// bytes where the engine can read those directly.

#include <QByteArray>
#include <QImage>
#include <QString>

// Decodes a picture file (BMP, JPEG, PNG, GIF, ...) whole and in its own
// format, as a mask needs it (a palette's indices stay), upright; raises
// rtl::Error naming the file and the reason when it cannot be read or claims
// more than PictureDecoder::kMaxPixels.
QImage loadPictureFile(const QString &AFileName);

// A picture with the encoded bytes it was decoded from, where the engine can
// read those bytes as they are: a JPEG or PNG picture neither turned by its
// orientation nor reduced, so that the engine's coordinates are the
// picture's. Reading them spares the picture a second JPEG encoding and what
// that loses of small characters; without them the bitmap is encoded.
struct EncodedPicture {
    QImage picture;
    QByteArray bytes; // empty: the engine gets the bitmap

    static EncodedPicture fromBytes(QImage picture, QByteArray bytes);
};

// A photo to read: decoded by PictureDecoder (upright, reduced, refused when
// damaged or too large), keeping the file's bytes where the engine can read
// them.
EncodedPicture loadEncodedPictureFile(const QString &AFileName);
