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

// Finds plates character first: dark blobs of character shape, found by
// local thresholding at two neighbourhood sizes, are chained into rows of
// similar height and alignment. Works on any plate colour scheme with dark
// characters and needs no training.
class PlateDetector
{
public:
    // grey: CV_8U picture; mask: empty or CV_8U of the same size, zero where
    // no plate may be. Best candidates first.
    std::vector<PlateCandidate> detect(const cv::Mat &grey, const cv::Mat &mask, int maxCandidates) const;
};

} // namespace alpr
