#pragma once

#include "rtl_global.h"

#include <QString>

namespace rtl
{

// Where the plug-in keeps its settings file. The product uses its own places
// (the plug-in's SettingsFiles); tests, which load the real plug-in too, point
// every settings holder of the process at a file of their own. Only C++ code
// can set this override: no argument, environment variable or setting does.
RTL_EXPORT QString settingsFileOverride();
RTL_EXPORT void setSettingsFileOverride(const QString &path);

} // namespace rtl
