#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Decodes a camera's answer as a JPEG picture; no other format is tried,
// whatever the data or the declared content type. Throws rtl::Error when the
// data is empty, no JPEG picture or a JPEG picture cut short; source, when
// given, names where it came from in the error's details.
QImage StreamToJPEG(const QByteArray &data, const QString &source = QString());
