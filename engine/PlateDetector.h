#pragma once

#include <opencv2/core.hpp>

#include <vector>

namespace alpr
{

// A row of character-like blobs that may be a plate's characters.
struct PlateCandidate {
    std::vector<cv::Rect> chars; // left to right
    double score = 0;
};

// Finds plates character first: blobs of character shape, darker (or
// lighter) than their neighbourhood at two neighbourhood sizes, are chained
// into rows of similar height and alignment. Needs no training.
class PlateDetector
{
public:
    struct Rows {
        std::vector<PlateCandidate> dark;  // dark characters on a light plate
        std::vector<PlateCandidate> light; // light characters on a dark plate
    };

    // grey: CV_8U picture; mask: empty or CV_8U of the same size, zero where
    // no plate may be. At most darkCount and lightCount rows, best first.
    Rows detect(const cv::Mat &grey, const cv::Mat &mask, int darkCount, int lightCount) const;
};

} // namespace alpr
