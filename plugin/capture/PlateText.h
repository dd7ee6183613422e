#pragma once

#include <QString>

// Plate text as the plate field shows it, the host receives it and picture
// file names carry it: upper-case letters and digits, with a hyphen where a
// run of letters meets a run of digits when the text is just those two runs
// ("ABC-123", "ABCD-123", "123-ABCD"); any other text is kept whole
// ("ABC1D23", "M5XSX"). Blanks, "_" and path separators never appear.
namespace PlateText
{

// Letters and digits kept of a reading at most; a longer text is cut.
constexpr int kMaxCharacters = 10;

QString normalize(const QString &text);

// Whether a character may appear in the field: A-Z, a-z, 0-9 and "-".
bool isPlateCharacter(QChar c);
bool isLetterOrDigit(QChar c);
// a-z upper-cased; every other character as it is (so "ß" never turns
// into "SS").
QChar toUpperAscii(QChar c);

} // namespace PlateText
