#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Decodes a camera's answer as a JPEG picture, upright and reduced as
// PictureDecoder does; no other format is tried, whatever the data or the
// declared content type. Throws rtl::Error when the data is empty, no JPEG
// picture, a JPEG picture whose data ends early, or too large; source, when
// given, names where it came from in the error's details.
QImage StreamToJPEG(const QByteArray &data, const QString &source = QString());
