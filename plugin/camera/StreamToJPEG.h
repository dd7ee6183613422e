#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Decodes a camera's answer as a JPEG picture; no other format is tried,
// whatever the data or the declared content type. Throws rtl::Error when the
// data is empty or no JPEG picture; source, when given, names where it came
// from in that text.
QImage StreamToJPEG(const QByteArray &data, const QString &source = QString());
