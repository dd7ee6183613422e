/*
 * Keeps the override in one function-local static string, empty until set; each read returns a
 * copy of it.
 */
#include "SettingsLocation.h"

namespace rtl
{

namespace
{

QString &overridePath()
{
    static QString path;
    return path;
}

} // namespace

QString settingsFileOverride()
{
    return overridePath();
}

void setSettingsFileOverride(const QString &path)
{
    overridePath() = path;
}

} // namespace rtl
