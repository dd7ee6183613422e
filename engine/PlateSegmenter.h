#pragma once

#include "Pipeline.h"

#include <opencv2/core.hpp>

#include <optional>
#include <vector>

namespace alpr
{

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
