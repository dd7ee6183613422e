#pragma once

#include <QFont>
#include <QString>

namespace rtl
{

// The typeface of every window of the system, Tahoma, at a size in pixels
// (or points, for drawings on pictures). Where Tahoma is not installed the
// platform substitutes its nearest font.
inline QFont windowFont(int pixelSize)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixelSize);
    return font;
}

inline QFont windowFontInPoints(int pointSize)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(pointSize);
    return font;
}

// The size most windows use for their text.
constexpr int kWindowTextPixels = 11;

} // namespace rtl
