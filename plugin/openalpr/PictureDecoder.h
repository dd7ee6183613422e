#pragma once

// Encoded pictures (JPEG, PNG and whatever else Qt reads) decoded upright,
// as the EXIF orientation says, and within bounded memory: a picture larger
// than the engine needs is reduced by halves while it stays at least
// kKeptPixels (a JPEG in its DCT, before any full-size bitmap exists), and
// one whose header claims more than kMaxPixels is refused before decoding.
// A picture is damaged when its decoder says the data ended before it did,
// whatever follows its end.

#include <QByteArray>
#include <QImage>
#include <QImageIOHandler>
#include <QSize>
#include <QString>

namespace PictureDecoder
{

// A 12 MP picture (4000 x 3000) keeps a plate's characters as sharp as a
// phone's usual photo, which the engine is tuned on; 1/8 of a 200 MP photo
// (3 MP) would not. It also bounds a kept bitmap below 4 x 12 MP.
constexpr qint64 kKeptPixels = 12'000'000;
// Beyond any camera: a header that claims more is a decompression bomb.
constexpr qint64 kMaxPixels = 250'000'000;
// A PNG cannot be reduced while it is decoded: its full bitmap (4 bytes a
// pixel) is bounded to 200 MB.
constexpr qint64 kMaxPngPixels = 50'000'000;

// What the operator reads about a damaged picture.
inline const QString kDamaged = QStringLiteral("La imagen está dañada o incompleta.");

enum class Problem { None, NotAPicture, Damaged, TooLarge };

struct Header {
    QByteArray format; // "jpeg", "png", or Qt's name of another format
    QSize size;        // as stored, before the orientation
    QImageIOHandler::Transformations orientation = QImageIOHandler::TransformationNone;
};

struct Decoded {
    QImage picture; // upright and reduced; null on a problem
    // The picture is exactly what the bytes hold (a JPEG or PNG, neither
    // turned nor reduced), so an engine may read the bytes instead.
    bool asEncoded = false;
    Problem problem = Problem::None;
    QString text;  // TooLarge: the operator's text
    QString cause; // the decoder's reason
};

// The header alone; an empty format when nothing can read it.
Header inspect(const QByteArray &bytes);

// format "jpeg" takes the bytes as a JPEG only, whatever they are.
Decoded decode(const QByteArray &bytes, const QByteArray &format = QByteArray());

// The operator's text for a picture of size over kMaxPixels.
QString tooLargeText(QSize size);

// 1, 2, 4 or 8: the largest that keeps size at least kKeptPixels.
int reduction(QSize size);

// A picture as stored, turned as the orientation says.
QImage upright(QImage picture, QImageIOHandler::Transformations orientation);

} // namespace PictureDecoder
