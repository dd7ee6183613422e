#pragma once

#include "PictureReader.h"

#include <QByteArray>

// The lines plate_read prints for machines: one per picture read, the same
// fields in the same order in both formats.
namespace ReadingOutput
{

enum class Format { Json, Csv };

// The fields, in their order: the CSV header and the JSON members.
extern const char *const kFields[8];

// The line before the first picture's: CSV's header; empty for JSON.
QByteArray header(Format format);

// A picture's line, without its line break.
QByteArray line(Format format, const PictureReader::Outcome &outcome);

// A value in CSV (RFC 4180): quoted when it holds a comma, a quote or a
// line break, its quotes doubled.
QByteArray csvField(const QString &value);

// Writes "plate_read: TEXT" as a line on standard error.
void printError(const QString &text);
// Writes "plate_read: SUBJECT: CAUSE" (a file, an option) as a line on
// standard error.
void printError(const QString &subject, const QString &cause);

} // namespace ReadingOutput
