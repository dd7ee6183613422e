#pragma once

#include <opencv2/core.hpp>

#include <string_view>

namespace alpr
{

// The characters the engine reads, in class order.
inline constexpr std::string_view kGlyphClasses = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
inline constexpr int kGlyphClassCount = 36;

// Character height, in pixels, that plate crops are brought to before the
// characters are cut out; the glyph generator renders at the same height.
inline constexpr int kCanonicalCharHeight = 40;

// Feature row (1 x N, CV_32F) of one character given as a binary mask
// (CV_8U, non-zero = ink) cropped to the character's bounding box. Shared by
// the build-time glyph generator and the engine so both see the same thing.
cv::Mat glyphFeatures(const cv::Mat &inkMask);

int glyphFeatureLength();

// Where a character's inner strokes lean, from -1 (down) to 1 (up): the ink
// between its outer strokes in the upper part less that in the lower part.
// An H, the same above its bar as below, leans neither way; an M's or a W's
// inner strokes meet above or below, as the typeface draws them.
double innerInkLean(const cv::Mat &inkMask);

} // namespace alpr
