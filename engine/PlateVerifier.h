#pragma once

#include "EngineConfig.h"
#include "Pipeline.h"

#include <opencv2/core.hpp>

#include <array>
#include <vector>

namespace alpr
{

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
// fit a format: a junk row rarely does all of that at once. Text laid over
// the picture never stands beside another plate.
Plateness judgeRow(const RowEvidence &row, const EngineConfig &config);

// Photographers' marks and cameras' captions (a date, say) are small text
// laid over the picture near its edge, often in a corner; a plate's
// characters stand on a panel whose edge parts it from what is around it.
// Whether a row whose plate outline lies within policy.overlaidEdge of a
// side or of the top or bottom of the picture, its characters at most
// policy.overlaidHeight of it high, stands in a corner or has no panel edge
// above or below it. grey: where the row was found, at area in the picture.
bool laidOver(const cv::Mat &grey, const SegmentedPlate &row, const cv::Rect &area, const cv::Size &picture,
              const ReadingPolicy &policy);

// A plate carries one row of registration characters, the largest text on
// it; a row at most maxHeight as high, overlapping it sideways and within
// its height above or below, is a caption on the same plate (state name,
// slogan, dealer): row and plate are outlines in the picture.
bool isCaption(const cv::Rect2f &row, const cv::Rect2f &plate, double maxHeight);

} // namespace alpr
