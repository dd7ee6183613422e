#pragma once

// PNG pictures through libpng's simplified reader, which reports data that
// ends early or is damaged as an error instead of filling the rest.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace PngDecoder
{

struct Pixels {
    QImage picture;       // RGB32, or ARGB32 with transparency; null on failure
    bool damaged = false; // the header was read, the picture data was not
    QString error;        // libpng's reason for a null picture
};

bool isPng(const QByteArray &bytes);

// The size the header (IHDR) claims, read without decoding; empty when there
// is none.
QSize claimedSize(const QByteArray &bytes);

Pixels decode(const QByteArray &bytes);

} // namespace PngDecoder
