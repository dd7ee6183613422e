#pragma once

#include <filesystem>
#include <string>

namespace alpr
{

// Paths cross the engine's C interface as UTF-8 on every system; opened
// through std::filesystem they reach Windows in their UTF-16 form, so a
// folder named in any language works (a narrow path would go through the
// ANSI code page there).
inline std::filesystem::path utf8Path(const std::string &utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

} // namespace alpr
