/*
 * Measures how steep a picture's edges are for its contrast, using one histogram-based percentile
 * helper for both the grey levels and the gradient sizes. The 99th percentile of the Sobel
 * gradient size is divided by the spread between the 5th and 95th grey percentiles.
 */
#include "EdgeSteepness.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <vector>

namespace alpr
{
namespace
{

// The least value at or below which the share of a single-channel
// picture's pixels lies; values at or above levels count as levels - 1.
template <typename T> int percentileOf(const cv::Mat &values, double share, int levels)
{
    std::vector<std::size_t> counts(static_cast<std::size_t>(levels), 0);
    for (int y = 0; y < values.rows; ++y) {
        const T *row = values.ptr<T>(y);
        for (int x = 0; x < values.cols; ++x)
            ++counts[std::min<std::size_t>(row[x], counts.size() - 1)];
    }
    // Worked example: with 1000 pixels at share 0.95, the first level whose running count reaches
    // 950 is returned.
    const double wanted = share * static_cast<double>(values.total());
    double seen = 0;
    for (std::size_t v = 0; v < counts.size(); ++v)
        if ((seen += static_cast<double>(counts[v])) >= wanted)
            return static_cast<int>(v);
    return levels - 1;
}

} // namespace

double edgeSteepness(const cv::Mat &picture)
{
    if (picture.empty())
        return 0;
    cv::Mat grey = picture;
    if (picture.channels() > 1)
        cv::cvtColor(picture, grey, picture.channels() == 4 ? cv::COLOR_BGRA2GRAY : cv::COLOR_BGR2GRAY);
    const int contrast = percentileOf<uchar>(grey, 0.95, 256) - percentileOf<uchar>(grey, 0.05, 256);
    // A plain picture has no spread, and returning here avoids dividing by zero.
    if (contrast <= 0)
        return 0;
    cv::Mat dx, dy, magnitude, steps;
    cv::Sobel(grey, dx, CV_32F, 1, 0);
    cv::Sobel(grey, dy, CV_32F, 0, 1);
    cv::magnitude(dx, dy, magnitude);
    // 2048 levels exceed the largest possible size of about 1443, so no gradient is clamped into
    // the top level.
    magnitude.convertTo(steps, CV_16U); // at most 4 * 255 * sqrt(2)
    return percentileOf<ushort>(steps, 0.99, 1 << 11) / static_cast<double>(contrast);
}

} // namespace alpr
