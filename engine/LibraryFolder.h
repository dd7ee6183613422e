#pragma once

#include <string>

namespace alpr
{

// The folder of the library file this code was loaded from, in UTF-8, without a
// trailing separator; empty when the system does not tell.
std::string libraryFolder();

} // namespace alpr
