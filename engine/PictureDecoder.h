#pragma once

#include <opencv2/core.hpp>

#include <cstddef>

namespace alpr
{

// Decodes JPEG, PNG and BMP bytes into grey pixels (all the engine reads);
// empty on any failure. JPEG and PNG go through decoder interfaces that report errors to
// the caller instead of printing them, so a damaged file leaves the host's
// console alone. A picture whose header claims more than 100 megapixels (a
// progressive JPEG: more coefficients than 100 MB hold) is refused before
// anything is allocated, whatever the format.
cv::Mat decodePicture(const unsigned char *bytes, std::size_t length);

} // namespace alpr
