#pragma once

#include "Pipeline.h"

#include <opencv2/core.hpp>

#include <cstddef>

namespace alpr
{

// A decoded picture: its grey pixels, upright and possibly reduced, and the
// size of the whole upright picture they show. The engine reads the pixels;
// its answer is given in the whole picture's pixels.
struct DecodedPicture {
    cv::Mat grey; // CV_8UC1; empty on any failure
    cv::Size size;
};

// Decodes JPEG, PNG and BMP bytes into grey pixels (all the engine reads).
// JPEG and PNG go through decoder interfaces that report errors to the
// caller instead of printing them, so a damaged file leaves the host's
// console alone.
//
// A JPEG's EXIF orientation is applied, as the platform's image decoders
// do: a picture taken with the telephone held upright, stored turned with
// a tag saying so, comes out upright.
//
// Memory stays bounded whatever the size: a picture of 48 megapixels or
// more is reduced by a half or a quarter, to no fewer than 12 (a JPEG while
// it is decoded, the others after). A plate a twentieth of the picture's
// width then keeps characters about 25 pixels tall, plenty to read, and
// ordinary photos are read at their own size.
// Pictures whose header claims more than 250 megapixels (PNG and BMP, which
// are decoded whole first: 100; a progressive JPEG: more coefficients than
// 160 MB hold) are refused before anything is allocated.
DecodedPicture decodeForReading(const unsigned char *bytes, std::size_t length);

// The pixels alone.
inline cv::Mat decodePicture(const unsigned char *bytes, std::size_t length)
{
    return decodeForReading(bytes, length).grey;
}

// A region of a picture of the size whole, in its pixels, on pixels of the
// given size showing it (reduced): clipped to the picture as the engine
// clips it, then widened to whole pixels.
RegionOfInterest regionOnPixels(RegionOfInterest region, cv::Size whole, cv::Size pixels);

// An answer the engine gave on pixels of the given size, in the pixels of
// the picture they show: its size, the caller's region (clipped) and the
// plates' corners. Nothing changes when the sizes are the same.
void answerInWholePixels(Response &response, RegionOfInterest region, cv::Size whole, cv::Size pixels);

} // namespace alpr
