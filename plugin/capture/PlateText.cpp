#include "capture/PlateText.h"

namespace
{

bool isLetter(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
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

QString PlateText::normalize(const QString &text)
{
    QString kept;
    for (const QChar c : text) {
        if (!isLetterOrDigit(c))
            continue;
        kept += toUpperAscii(c);
        if (kept.size() == kMaxCharacters)
            break;
    }
    if (kept.isEmpty())
        return kept;
    const bool letterFirst = isLetter(kept.front());
    qsizetype split = 1;
    while (split < kept.size() && isLetter(kept.at(split)) == letterFirst)
        ++split;
    if (split == kept.size())
        return kept;
    for (qsizetype i = split; i < kept.size(); ++i) {
        if (isLetter(kept.at(i)) == letterFirst)
            return kept;
    }
    return kept.left(split) + u'-' + kept.mid(split);
}
