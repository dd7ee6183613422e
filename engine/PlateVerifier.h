#pragma once

#include "EngineConfig.h"

#include <opencv2/core.hpp>

#include <vector>

namespace alpr
{

// What a read row offers as evidence of being a plate: its best reading and
// the boxes of the characters that reading is made of.
struct RowEvidence {
    std::size_t characters = 0;
    double confidence = 0;       // 0 to 100
    bool fitsPattern = false;    // fits one of the country's patterns
    bool fitsFormat = false;     // fits one that is more than "?" (see PlatePatterns::fitsFormat)
    double glyphDistance = 0;    // mean squared feature distance to the nearest glyph
    std::vector<cv::Rect> boxes; // left to right, in the straightened row
};

// The geometry of a row of characters, in character heights (the median
// box height).
struct RowShape {
    double heightDeviation = 0;   // root mean square of the heights' distance from the median
    double baselineDeviation = 0; // root mean square of the bottoms' distance from their line
    double widestGap = 0;         // between neighbouring boxes
    double medianWidth = 0;
};

// Empty (all zero) for fewer than two boxes.
RowShape measureRow(const std::vector<cv::Rect> &boxes);

enum class Plateness {
    None,   // not reported
    Plate,  // may be the picture's first plate
    Strong, // may be reported beside another plate
};

// Plate characters share one height and one baseline, are about half as
// wide as high, look like characters and stand in one row without wide
// holes; rows of tail lights, grille bars or random blobs seldom do. Such a
// row with enough characters, read above the confidence floor, is a plate
// when it fits one of the country's patterns or reads clearly (vanity and
// foreign plates). A further plate beside the first must read clearly and
// fit a format: a junk row rarely does all of that at once.
Plateness judgeRow(const RowEvidence &row, const EngineConfig &config);

// A plate carries one row of registration characters, the largest text on
// it; a row at most maxHeight as high, overlapping it sideways and within
// its height above or below, is a caption on the same plate (state name,
// slogan, dealer): row and plate are outlines in the picture.
bool isCaption(const cv::Rect2f &row, const cv::Rect2f &plate, double maxHeight);

} // namespace alpr
