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

    // Narrows the row to the part from .. to of its length (0 is its start,
    // 1 its end; beyond them lies the crop's margin): the row and outline
    // become that part, and only the glyphs centred in it stay. Returns the
    // indices of the glyphs kept; none, and the plate unchanged, when fewer
    // than two lie in it.
    static std::vector<std::size_t> narrow(SegmentedPlate &plate, double from, double to);
};

} // namespace alpr
