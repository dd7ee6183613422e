/*
 * Turns one character's ink mask into a fixed-length feature row. The mask is fitted into a 20 x
 * 20 canvas, then described as gradient orientation histograms over 4 x 4 cells of 8 bins (128
 * values, length 1), the canvas averaged to 10 x 10 (100 values, length 0.8) and 3 shape values,
 * 231 in all. innerInkLean measures the mask separately.
 */
#include "GlyphFeatures.h"

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace alpr
{
namespace
{

constexpr int kNorm = 20;      // normalised glyph edge
constexpr int kCell = 5;       // gradient cell edge
constexpr int kBins = 8;       // signed orientation bins
constexpr int kPixelGrid = 10; // down-sampled pixel grid
constexpr int kCells = kNorm / kCell;
constexpr int kGradientLength = kCells * kCells * kBins;
constexpr int kPixelLength = kPixelGrid * kPixelGrid;
constexpr int kShapeLength = 3;

// Scales the glyph into a kNorm square keeping its aspect, height first, so
// narrow characters (1, I) stay narrow and centred.
cv::Mat normalise(const cv::Mat &inkMask)
{
    cv::Mat canvas(kNorm, kNorm, CV_32F, cv::Scalar(0));
    if (inkMask.empty())
        return canvas;
    // Fits the longer side to 20: a mask of 40 rows and 16 columns gets 0.5, becomes 8 x 20 and
    // lands at x 6, y 0.
    const double scale =
        std::min(static_cast<double>(kNorm) / inkMask.rows, static_cast<double>(kNorm) / inkMask.cols);
    const int w = std::clamp(static_cast<int>(std::lround(inkMask.cols * scale)), 1, kNorm);
    const int h = std::clamp(static_cast<int>(std::lround(inkMask.rows * scale)), 1, kNorm);
    cv::Mat ink;
    inkMask.convertTo(ink, CV_32F, 1.0 / 255.0);
    // Any non-zero mask value counts as full ink, whatever value the mask uses for it.
    cv::threshold(ink, ink, 0, 1.0, cv::THRESH_BINARY);
    cv::Mat scaled;
    cv::resize(ink, scaled, cv::Size(w, h), 0, 0, cv::INTER_AREA);
    scaled.copyTo(canvas(cv::Rect((kNorm - w) / 2, (kNorm - h) / 2, w, h)));
    return canvas;
}

void unitLength(float *v, int n, float weight)
{
    double sum = 0;
    for (int i = 0; i < n; ++i)
        sum += static_cast<double>(v[i]) * v[i];
    // A vector with no length, such as the gradients of an empty glyph, stays all zero instead of
    // being divided by zero.
    const float k = sum > 1e-12 ? weight / static_cast<float>(std::sqrt(sum)) : 0.0f;
    for (int i = 0; i < n; ++i)
        v[i] *= k;
}

} // namespace

int glyphFeatureLength()
{
    return kGradientLength + kPixelLength + kShapeLength;
}

cv::Mat glyphFeatures(const cv::Mat &inkMask)
{
    cv::Mat row(1, glyphFeatureLength(), CV_32F, cv::Scalar(0));
    float *out = row.ptr<float>(0);
    const cv::Mat glyph = normalise(inkMask);

    cv::Mat gx, gy;
    cv::Sobel(glyph, gx, CV_32F, 1, 0, 3);
    cv::Sobel(glyph, gy, CV_32F, 0, 1, 3);
    for (int y = 0; y < kNorm; ++y) {
        for (int x = 0; x < kNorm; ++x) {
            const float dx = gx.at<float>(y, x);
            const float dy = gy.at<float>(y, x);
            const float magnitude = std::sqrt(dx * dx + dy * dy);
            if (magnitude < 1e-4f)
                continue;
            // Bin centres sit at (b + 0.5) eighths of a turn and each magnitude is split between
            // the two nearest: angle pi gives pos 3.5, half to bin 3 and half to bin 4; angle 0
            // gives pos -0.5, half to bin 7 and half to bin 0.
            double angle = std::atan2(dy, dx) + CV_PI; // 0 .. 2 pi
            double pos = angle / (2 * CV_PI) * kBins - 0.5;
            int bin0 = static_cast<int>(std::floor(pos));
            const double frac = pos - bin0;
            const int bin1 = (bin0 + 1 + kBins) % kBins;
            bin0 = (bin0 + kBins) % kBins;
            // Each 5 x 5 block of the canvas feeds one 8-bin histogram, cells in row-major order.
            float *cell = out + ((y / kCell) * kCells + x / kCell) * kBins;
            cell[bin0] += static_cast<float>(magnitude * (1 - frac));
            cell[bin1] += static_cast<float>(magnitude * frac);
        }
    }
    unitLength(out, kGradientLength, 1.0f);

    cv::Mat pixels;
    cv::resize(glyph, pixels, cv::Size(kPixelGrid, kPixelGrid), 0, 0, cv::INTER_AREA);
    float *pix = out + kGradientLength;
    for (int i = 0; i < kPixelLength; ++i)
        pix[i] = pixels.at<float>(i / kPixelGrid, i % kPixelGrid);
    // Pixels get length 0.8 against the gradients' 1, so they weigh less in a squared distance.
    unitLength(pix, kPixelLength, 0.8f);

    // Shape: aspect and ink density tell 1/I/T and thin from bold apart.
    float *shape = pix + kPixelLength;
    const double aspect = inkMask.empty() ? 0 : static_cast<double>(inkMask.cols) / inkMask.rows;
    // Aspect is capped at 1.5, giving at most 0.9, and density is halved, giving at most 0.5; both
    // are taken from the mask as given, not the fitted canvas.
    shape[0] = static_cast<float>(std::min(aspect, 1.5) * 0.6);
    shape[1] = static_cast<float>(inkMask.empty() ? 0 : cv::countNonZero(inkMask) * 0.5 / inkMask.total());
    // Entered twice, aspect counts double in the squared distance between raw rows.
    shape[2] = shape[0];
    return row;
}

double innerInkLean(const cv::Mat &inkMask)
{
    // Smaller masks leave no room for the inner columns and lean neither way.
    if (inkMask.cols < 3 || inkMask.rows < 3)
        return 0;
    // Two columns between the outer strokes and the middle, each taken in
    // the upper and the lower part, clear of a bar across the middle.
    const auto share = [&](double x0, double x1, double y0, double y1) {
        // Ink fraction of a box given as fractions of the mask, clipped to it, at least one pixel
        // a side: on a 16-wide, 40-tall mask the first upper box starts at x 4, y 3 and is 3 x 12.
        const cv::Rect r(cvFloor(x0 * inkMask.cols), cvFloor(y0 * inkMask.rows),
                         std::max(1, cvRound((x1 - x0) * inkMask.cols)),
                         std::max(1, cvRound((y1 - y0) * inkMask.rows)));
        const cv::Rect inside = r & cv::Rect(0, 0, inkMask.cols, inkMask.rows);
        return inside.empty() ? 0.0 : cv::countNonZero(inkMask(inside)) / static_cast<double>(inside.area());
    };
    const double upper = (share(0.28, 0.44, 0.08, 0.38) + share(0.56, 0.72, 0.08, 0.38)) / 2;
    const double lower = (share(0.28, 0.44, 0.62, 0.92) + share(0.56, 0.72, 0.62, 0.92)) / 2;
    return upper - lower;
}

} // namespace alpr
