#include "PlateVerifier.h"

#include <algorithm>
#include <cmath>

namespace alpr
{
namespace
{

double median(std::vector<double> v)
{
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// Root mean square distance of the points from their least-squares line.
double lineResidual(const std::vector<cv::Point2d> &points)
{
    const double n = static_cast<double>(points.size());
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const cv::Point2d &p : points) {
        sx += p.x;
        sy += p.y;
        sxx += p.x * p.x;
        sxy += p.x * p.y;
    }
    const double denominator = n * sxx - sx * sx;
    const double slope = std::abs(denominator) > 1e-9 ? (n * sxy - sx * sy) / denominator : 0.0;
    const double offset = (sy - slope * sx) / n;
    double squares = 0;
    for (const cv::Point2d &p : points)
        squares += std::pow(p.y - (offset + slope * p.x), 2);
    return std::sqrt(squares / n);
}

} // namespace

RowShape measureRow(const std::vector<cv::Rect> &boxes)
{
    RowShape shape;
    if (boxes.size() < 2)
        return shape;
    std::vector<double> heights, widths;
    std::vector<cv::Point2d> bottoms;
    for (const cv::Rect &b : boxes) {
        heights.push_back(b.height);
        widths.push_back(b.width);
        bottoms.emplace_back(b.x + b.width / 2.0, b.y + b.height);
    }
    const double height = std::max(1.0, median(heights));
    double squares = 0;
    for (const double h : heights)
        squares += std::pow(h - height, 2);
    shape.heightDeviation = std::sqrt(squares / static_cast<double>(heights.size())) / height;
    shape.baselineDeviation = lineResidual(bottoms) / height;
    for (std::size_t i = 1; i < boxes.size(); ++i) {
        const int gap = boxes[i].x - (boxes[i - 1].x + boxes[i - 1].width);
        shape.widestGap = std::max(shape.widestGap, gap / height);
    }
    shape.medianWidth = median(widths) / height;
    return shape;
}

Plateness judgeRow(const RowEvidence &row, const EngineConfig &config)
{
    if (static_cast<int>(row.characters) < config.minPlateCharacters ||
        row.confidence < config.minPlateConfidence || row.boxes.size() < 2)
        return Plateness::None;
    const RowShape shape = measureRow(row.boxes);
    const bool regular = shape.heightDeviation <= config.maxHeightDeviation &&
                         shape.baselineDeviation <= config.maxBaselineDeviation &&
                         shape.widestGap <= config.maxCharacterGap &&
                         shape.medianWidth >= config.minCharacterWidth;
    const bool clear = row.confidence >= config.minClearConfidence;
    // The learned reader reads the row whole: a clear reading that fits a
    // pattern vouches for the row where the blobs measured for its shape
    // (stacked small characters, a state name's pieces) do not.
    const bool shaped = (regular && row.glyphDistance <= config.maxGlyphDistance) ||
                        (row.readWhole && clear && row.fitsPattern);
    if (!shaped || !(row.fitsPattern || clear))
        return Plateness::None;
    return row.fitsFormat && clear ? Plateness::Strong : Plateness::Plate;
}

bool isCaption(const cv::Rect2f &row, const cv::Rect2f &plate, double maxHeight)
{
    if (row.height > maxHeight * plate.height)
        return false;
    const float shared = std::min(row.x + row.width, plate.x + plate.width) - std::max(row.x, plate.x);
    const float apart = std::abs((row.y + row.height / 2) - (plate.y + plate.height / 2));
    return shared >= 0.5f * row.width && apart <= plate.height;
}

} // namespace alpr
