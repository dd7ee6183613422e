#include "openalpr/TruncatedPicture.h"

#include <QtEndian>

namespace TruncatedPicture
{

namespace
{

const QByteArray kJpegStart("\xFF\xD8", 2);
const QByteArray kJpegEnd("\xFF\xD9", 2);
const QByteArray kPngSignature("\x89PNG\r\n\x1A\n", 8);

// Some cameras pad a picture with zero bytes after its end marker.
bool jpegIsCut(const QByteArray &bytes)
{
    qsizetype end = bytes.size();
    while (end > 0 && bytes.at(end - 1) == '\0')
        --end;
    return !QByteArrayView(bytes).first(end).endsWith(kJpegEnd);
}

// Walks the chunks (length, type, data, CRC) up to IEND.
bool pngIsCut(const QByteArray &bytes)
{
    qsizetype at = kPngSignature.size();
    while (at + 8 <= bytes.size()) {
        const quint32 length = qFromBigEndian<quint32>(bytes.constData() + at);
        const QByteArrayView type(bytes.constData() + at + 4, 4);
        const qint64 next = qint64(at) + 12 + qint64(length);
        if (next > bytes.size())
            return true;
        if (type == "IEND")
            return false;
        at = static_cast<qsizetype>(next);
    }
    return true;
}

} // namespace

bool isTruncated(const QByteArray &bytes)
{
    if (bytes.startsWith(kJpegStart))
        return jpegIsCut(bytes);
    if (bytes.startsWith(kPngSignature))
        return pngIsCut(bytes);
    return false;
}

} // namespace TruncatedPicture
