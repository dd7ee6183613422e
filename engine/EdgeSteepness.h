#pragma once

#include <opencv2/core.hpp>

namespace alpr
{

// How steep a picture's steepest edges are for its contrast: the 99th
// percentile of its grey's gradient magnitude (3x3 Sobel) over the spread
// from its 5th to its 95th grey percentile. A sharp photo's edges rise
// within a pixel or two (about 2.3 on photos of cars); blur spreads them
// (about 1.4 at a sigma of 1.2 pixels). The same for the picture at any
// contrast; 0 for a plain one. picture: CV_8UC1, 3 or 4 (blue-green-red).
double edgeSteepness(const cv::Mat &picture);

} // namespace alpr
