/*
 * Holds the plate field's input mask and its conversions: Format reduces any text to three
 * letters, a hyphen and three digits, setValue stores that with the mask's blank character, and
 * maskText turns the blanks back into spaces.
 */
#include "PlateField.h"

#include <QFont>

namespace
{

constexpr int kLetters = 3;
constexpr int kDigits = 3;

bool isAsciiLetter(QChar c)
{
    return c >= u'A' && c <= u'Z';
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

TPlateField::TPlateField(QWidget *parent) : QLineEdit(parent)
{
    // Qt mask: ">" upper-cases, "a" allows an optional letter, "0" an optional digit, and "_"
    // marks an empty position.
    setInputMask(QStringLiteral(">aaa-000;_"));
    setAlignment(Qt::AlignCenter);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(45);
    setFont(font);
}

QString TPlateField::Format(const QString &value)
{
    QString kept;
    for (QChar c : value.toUpper()) {
        if (isAsciiLetter(c) || isAsciiDigit(c))
            kept += c;
    }
    // Example: "ab-12c3" keeps "AB12C3". The 1 in the third letter position becomes a blank, and
    // so does the C among the digits, giving "AB -2 3".
    QString text(kLetters + 1 + kDigits, u' ');
    text[kLetters] = u'-';
    for (int i = 0; i < kLetters && i < kept.size(); ++i)
        text[i] = isAsciiLetter(kept.at(i)) ? kept.at(i) : u' ';
    for (int i = 0; i < kDigits && kLetters + i < kept.size(); ++i) {
        const QChar c = kept.at(kLetters + i);
        text[kLetters + 1 + i] = isAsciiDigit(c) ? c : u' ';
    }
    return text;
}

void TPlateField::setValue(const QString &value)
{
    // The mask skips a blank instead of keeping its position empty; its
    // blank character keeps every character where Format put it.
    QString text = Format(value);
    // Blanks become the mask's "_" so each character stays in its own position.
    text.replace(u' ', u'_');
    setText(text);
}

QString TPlateField::maskText() const
{
    QString text = displayText();
    text.replace(u'_', u' ');
    return text;
}

QColor TPlateField::backgroundColor() const
{
    return palette().color(QPalette::Base);
}

void TPlateField::setBackgroundColor(const QColor &colour)
{
    QPalette p = palette();
    p.setColor(QPalette::Base, colour);
    setPalette(p);
}
