#pragma once

#include <QFont>
#include <QString>

namespace rtl
{

// The typeface of every window of the system, Tahoma, at a size in pixels
// (or points, for drawings on pictures). Where Tahoma is not installed, the
// sans-serif fonts after it stand in, in order: left to itself, Windows'
// font matching may take any family (under Wine a mathematical font whose
// line height left the plate field blank).
inline QFont windowFontFamilies()
{
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    return font;
}

inline QFont windowFont(int pixelSize)
{
    QFont font = windowFontFamilies();
    font.setPixelSize(pixelSize);
    return font;
}

inline QFont windowFontInPoints(int pointSize)
{
    QFont font = windowFontFamilies();
    font.setPointSize(pointSize);
    return font;
}

// The size most windows use for their text.
constexpr int kWindowTextPixels = 11;

} // namespace rtl
