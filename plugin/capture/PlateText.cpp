/*
 * Filters plate text to ASCII letters, digits and optionally hyphens, with kept() as the shared
 * pass. reading() then decides whether to join a letter run and a digit run with one hyphen.
 */
#include "capture/PlateText.h"

#include <QStringList>

namespace
{

bool isLetter(QChar c)
{
    // ASCII ranges only, so accented and other non-Latin letters are dropped.
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The text's plate characters upper-cased, hyphens only when asked, up to
// kMaxCharacters letters and digits.
QString kept(const QString &text, bool hyphens)
{
    QString out;
    int characters = 0;
    for (const QChar c : text) {
        // Hyphens do not count toward the limit.
        if (hyphens && c == u'-') {
            out += c;
            continue;
        }
        if (!PlateText::isLetterOrDigit(c))
            continue;
        out += PlateText::toUpperAscii(c);
        // Stops at the tenth letter or digit, so anything after it, hyphens included, is dropped.
        if (++characters == PlateText::kMaxCharacters)
            break;
    }
    return out;
}

} // namespace

bool PlateText::isLetterOrDigit(QChar c)
{
    return isLetter(c) || isDigit(c);
}

bool PlateText::isPlateCharacter(QChar c)
{
    return isLetterOrDigit(c) || c == u'-';
}

QChar PlateText::toUpperAscii(QChar c)
{
    return (c >= u'a' && c <= u'z') ? QChar(c.unicode() - u'a' + u'A') : c;
}

bool PlateText::hyphenatedRegion(const QString &region)
{
    static const QStringList regions{QStringLiteral("py"), QStringLiteral("br")};
    // Compares the trimmed region with "py" and "br", ignoring case.
    return regions.contains(region.trimmed(), Qt::CaseInsensitive);
}

QString PlateText::typed(const QString &text)
{
    return kept(text, true);
}

QString PlateText::reading(const QString &text, bool hyphenated)
{
    const QString plate = kept(text, false);
    if (plate.isEmpty() || !hyphenated)
        return plate;
    const bool letterFirst = isLetter(plate.front());
    qsizetype split = 1;
    // split ends the first run: "ABC123" gives 3, then all digits follow, giving "ABC-123".
    // "ABC1D23" hits the letter D after the digits and stays whole, as does a text of one kind
    // only.
    while (split < plate.size() && isLetter(plate.at(split)) == letterFirst)
        ++split;
    if (split == plate.size())
        return plate;
    for (qsizetype i = split; i < plate.size(); ++i) {
        if (isLetter(plate.at(i)) == letterFirst)
            return plate;
    }
    return plate.left(split) + u'-' + plate.mid(split);
}
