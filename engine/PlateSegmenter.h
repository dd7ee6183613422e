#pragma once

#include "Pipeline.h"

#include <opencv2/core.hpp>

#include <optional>
#include <utility>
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
    // The row as cut, then, where a character at an end was cut by the
    // crop and more characters follow on beyond it (a row the detector
    // found only in part), the row with those too. None when no row is
    // there.
    std::vector<SegmentedPlate> segment(const cv::Mat &grey, const std::vector<cv::Rect> &chars) const;

    // Narrows the row to the part from .. to of its length (0 is its start,
    // 1 its end; beyond them lies the crop's margin): the row and outline
    // become that part, and only the glyphs centred in it stay. Returns the
    // indices of the glyphs kept; none, and the plate unchanged, when fewer
    // than two lie in it.
    static std::vector<std::size_t> narrow(SegmentedPlate &plate, double from, double to);

    // The part of the row (as narrow takes it) without a glyph at either end
    // that is unlike the others between: wider than oddWidth times their
    // typical width, or lower than oddHeight times their typical height (a
    // frame's edge, a bolt, a character joined to the frame). None where
    // both ends are like the rest, or fewer than fewest glyphs lie between.
    static std::optional<std::pair<double, double>>
    withoutOddEnds(const SegmentedPlate &plate, double oddWidth, double oddHeight, std::size_t fewest);
};

} // namespace alpr
