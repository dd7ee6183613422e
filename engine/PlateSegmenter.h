#pragma once

#include <opencv2/core.hpp>

#include <array>
#include <optional>
#include <vector>

namespace alpr
{

struct SegmentedPlate {
    std::vector<cv::Mat> glyphs;          // ink masks (255 = ink), cropped to each character
    std::vector<cv::Rect> glyphBoxes;     // in the canonical crop, left to right
    std::vector<bool> detected;           // within the row the detector found
    cv::Mat binary;                       // canonical crop, ink 255
    std::array<cv::Point2f, 4> corners{}; // plate outline in picture pixels: TL, TR, BR, BL
};

// Cuts a candidate row of characters out of the picture: straightens the row,
// scales it to the canonical character height, binarises it and returns the
// character blobs in reading order.
class PlateSegmenter
{
public:
    // grey: the picture (CV_8U); chars: the candidate's blobs in its pixels.
    std::optional<SegmentedPlate> segment(const cv::Mat &grey, const std::vector<cv::Rect> &chars) const;
};

} // namespace alpr
