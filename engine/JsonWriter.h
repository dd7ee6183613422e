#pragma once

#include "Pipeline.h"

#include <string>

namespace alpr
{

// The answer as the engine's C interface returns it. Numbers never depend on
// the process locale: whole numbers are written bare, the others with six
// decimals and a point.
std::string toJson(const Response &response);

} // namespace alpr
