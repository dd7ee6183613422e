#pragma once

// Picture files as the facade and the capture window read them: decoded, and
// kept with their encoded bytes where the engine can read those directly.

#include <QByteArray>
#include <QImage>
#include <QString>

// Decodes a picture file (BMP, JPEG, PNG, GIF, ...); raises rtl::Error naming
// the file and the reason when it cannot be read or decoded.
QImage loadPictureFile(const QString &AFileName);

// A picture with the encoded bytes it was decoded from, where the engine can
// read those bytes as they are: a JPEG or PNG picture with no orientation to
// apply. Reading them spares the picture a second JPEG encoding and what
// that loses of small characters; without them the bitmap is encoded.
struct EncodedPicture {
    QImage picture;
    QByteArray bytes; // empty: the engine gets the bitmap

    static EncodedPicture fromBytes(QImage picture, QByteArray bytes);
};

// loadPictureFile, keeping the file's bytes where the engine can read them;
// a file cut short (TruncatedPicture) raises rtl::Error as damaged.
EncodedPicture loadEncodedPictureFile(const QString &AFileName);
