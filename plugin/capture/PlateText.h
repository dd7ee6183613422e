#pragma once

#include <QString>

// Plate text as the plate field shows it, the host receives it and picture
// file names carry it: upper-case letters and digits, with a hyphen where a
// run of letters meets a run of digits when the text is just those two runs
// ("ABC-123", "ABCD-123", "123-ABCD"); any other text is kept whole
// ("ABC1D23", "M5XSX"). Blanks, "_" and path separators never appear.
class PlateText
{
public:
    // Letters and digits kept of a reading at most; a longer text is cut.
    static constexpr int MaxCharacters = 10;

    static QString normalize(const QString &text);

    // Whether a character may appear in the field: A-Z, a-z, 0-9 and "-".
    static bool isPlateCharacter(QChar c);
    static bool isLetterOrDigit(QChar c);
    // a-z upper-cased; every other character as it is (so "ß" never turns
    // into "SS").
    static QChar toUpperAscii(QChar c);
};
