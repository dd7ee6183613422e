#pragma once

#include <QString>

// Plate text as the plate field shows it, the host receives it and picture
// file names carry it: upper-case letters and digits. A reading of the
// engine's gets a hyphen only where it fits a format written with one (the
// older Paraguayan and Brazilian plates hosts store as "ABC-123" and
// "ABC-1234"); every other reading is kept whole ("ABC1D23", "ABCD123",
// "P3KWK"). What the operator types is kept as typed, upper-cased. Blanks,
// "_" and path separators never appear.
namespace PlateText
{

// Letters and digits kept of a reading at most; a longer text is cut.
constexpr int kMaxCharacters = 10;

// An engine's reading: its letters and digits, upper-cased, with a hyphen
// where a run of letters meets a run of digits when hyphenated and the text
// is just those two runs.
QString reading(const QString &text, bool hyphenated);

// Whether readings that fit the format region (the engine's "region") are
// written with a hyphen.
bool hyphenatedRegion(const QString &region);

// What the operator typed: upper-cased, anything but letters, digits and
// hyphens left out, at most kMaxCharacters letters and digits.
QString typed(const QString &text);

// Whether a character may appear in the field: A-Z, a-z, 0-9 and "-".
bool isPlateCharacter(QChar c);
bool isLetterOrDigit(QChar c);
// a-z upper-cased; every other character as it is (so "ß" never turns
// into "SS").
QChar toUpperAscii(QChar c);

} // namespace PlateText
