#pragma once

#include "Pipeline.h"

#include <opencv2/core.hpp>

namespace alpr
{

// Finds plates character first: blobs of character shape, darker (or
// lighter) than their neighbourhood at two neighbourhood sizes, are chained
// into rows of similar height and alignment; dark blobs also at a strong
// contrast, where characters part from print they touch. Needs no training.
class PlateDetector
{
public:
    // grey: CV_8U picture; mask: empty or CV_8U of the same size, zero where
    // no plate may be. At most darkCount and lightCount rows, best first; a
    // few rows found only at the strong contrast follow the dark ones.
    DetectedRows detect(const cv::Mat &grey, const cv::Mat &mask, int darkCount, int lightCount) const;
};

} // namespace alpr
