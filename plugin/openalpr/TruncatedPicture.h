#pragma once

#include <QByteArray>
#include <QString>

// Whether an encoded picture was cut short. Qt's readers decode a truncated
// JPEG or PNG as far as the data goes and fill the rest, reporting no error;
// the file's own structure tells: a JPEG ends with its end-of-image marker, a
// PNG with its IEND chunk. Other formats, and data that is no JPEG or PNG,
// count as complete.
namespace TruncatedPicture
{

bool isTruncated(const QByteArray &bytes);

// What the operator reads about such a picture.
inline const QString kDamaged = QStringLiteral("La imagen está dañada o incompleta.");

} // namespace TruncatedPicture
