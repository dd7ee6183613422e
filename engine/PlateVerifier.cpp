#include "PlateVerifier.h"

#include "Median.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace alpr
{
namespace
{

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
    // Text laid over the picture (a photographer's mark, a camera's date)
    // may read clearly and fit a format, but it is on no plate.
    if (!shaped || !(row.fitsPattern || clear) || row.overlaid)
        return Plateness::None;
    return row.fitsFormat && clear ? Plateness::Strong : Plateness::Plate;
}

namespace
{

double pixelMedian(const cv::Mat &pixels)
{
    return median(std::vector<double>(pixels.begin<uchar>(), pixels.end<uchar>()));
}

// How consistently a horizontal edge at row y parts the band above it from
// the band below across [x0, x1): the step that all but the two weakest of six
// pieces along it show, in grey levels (zero for steps this way and that,
// as a textured scene gives).
double steadyStep(const cv::Mat &grey, int x0, int x1, int y, int band)
{
    constexpr int kPieces = 6;
    if (x1 - x0 < kPieces || y - band < 0 || y + band > grey.rows)
        return 0;
    std::array<double, kPieces> steps{};
    double sum = 0;
    for (int k = 0; k < kPieces; ++k) {
        const int a = x0 + (x1 - x0) * k / kPieces, b = x0 + (x1 - x0) * (k + 1) / kPieces;
        steps[k] = pixelMedian(grey(cv::Rect(a, y - band, b - a, band))) -
                   pixelMedian(grey(cv::Rect(a, y, b - a, band)));
        sum += steps[k];
    }
    for (double &step : steps)
        step = sum < 0 ? -step : step;
    std::sort(steps.begin(), steps.end());
    return std::max(0.0, steps[2]);
}

// The strongest panel edge above or below the characters' box (in grey's
// pixels), looked for up to a character height and a fifth away from it,
// in shares of the contrast of the ink within; one where nothing can be
// measured. An edge that runs on steadily for the box's width beyond both
// its ends is no panel's: a caption band's along the picture.
double panelEdgeContrast(const cv::Mat &grey, const cv::Rect &characters)
{
    const cv::Rect box = characters & cv::Rect(0, 0, grey.cols, grey.rows);
    if (box.width < 12 || box.height < 6)
        return 1.0;
    cv::Mat ink;
    cv::threshold(grey(box), ink, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    const cv::Mat paper = ~ink;
    const double contrast =
        std::max(1.0, std::abs(cv::mean(grey(box), ink)[0] - cv::mean(grey(box), paper)[0]));
    const int band = std::max(2, box.height / 6);
    const int beyondLeft = std::max(0, box.x - box.width);
    const int beyondRight = std::min(grey.cols, box.br().x + box.width);
    const bool roomBeyond = beyondRight - beyondLeft >= 2 * box.width;
    auto panelStep = [&](int y) {
        const double step = steadyStep(grey, box.x, box.br().x, y, band);
        const bool runsOn = roomBeyond && steadyStep(grey, beyondLeft, beyondRight, y, band) >= step / 2;
        return runsOn ? 0.0 : step;
    };
    double strongest = 0;
    for (int away = band; away <= box.height * 6 / 5; away += std::max(1, band / 2))
        strongest = std::max({strongest, panelStep(box.y - away), panelStep(box.br().y + away)});
    return strongest / contrast;
}

} // namespace

bool laidOver(const cv::Mat &grey, const SegmentedPlate &row, const cv::Rect &area, const cv::Size &picture,
              const ReadingPolicy &policy)
{
    const auto box = [](const std::array<cv::Point2f, 4> &corners) {
        return cv::boundingRect(std::vector<cv::Point2f>(corners.begin(), corners.end()));
    };
    const cv::Rect placed = box(row.corners) + area.tl();
    const cv::Rect characters = box(row.row);
    const bool nearSide =
        std::min(placed.x, picture.width - placed.br().x) < policy.overlaidEdge * picture.width;
    const bool nearEnd =
        std::min(placed.y, picture.height - placed.br().y) < policy.overlaidEdge * picture.height;
    if (!(nearSide || nearEnd) || characters.height > policy.overlaidHeight * picture.height)
        return false;
    return (nearSide && nearEnd) || panelEdgeContrast(grey, characters) < policy.panelEdge;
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
