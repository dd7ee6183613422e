#include "PlateDetector.h"

#include "Median.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace alpr
{
namespace
{

constexpr int kMinCharHeight = 9;
constexpr int kMinRowLength = 3;
constexpr int kInkContrast = 7; // grey levels between ink and its surroundings
// Dark characters that touch a frame, a caption or a dealer's print at the
// faint contrast, or each other on a soft picture, separate at a strong
// one; rows found so join the dark ones, up to this many, where they add a
// row.
constexpr int kStrongInkContrast = 25;
constexpr int kStrongRows = 2;
// Characters that touch a frame's edge or a bar above or below them join it
// into one wide blob; they part once runs of ink this many neighbourhood
// sizes long are taken out (no character has a stroke that long at the
// size the neighbourhood suits). Rows found so join the dark ones, up to
// this many, where they add a row.
constexpr double kBarLength = 2.0;
constexpr int kUnbarredRows = 2;

struct Blob {
    cv::Rect r;
    double cy() const { return r.y + r.height / 2.0; }
};

int findRoot(std::vector<int> &parent, int i)
{
    while (parent[static_cast<std::size_t>(i)] != i) {
        parent[static_cast<std::size_t>(i)] =
            parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(i)])];
        i = parent[static_cast<std::size_t>(i)];
    }
    return i;
}

std::vector<Blob> characterBlobs(const cv::Mat &binary, const cv::Mat &mask)
{
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(binary, labels, stats, centroids, 8, CV_32S);
    std::vector<Blob> blobs;
    const int maxHeight = std::max(kMinCharHeight + 1, binary.rows / 3);
    for (int i = 1; i < n; ++i) {
        const int w = stats.at<int>(i, cv::CC_STAT_WIDTH);
        const int h = stats.at<int>(i, cv::CC_STAT_HEIGHT);
        const int area = stats.at<int>(i, cv::CC_STAT_AREA);
        if (h < kMinCharHeight || h > maxHeight || w < 2 || w > h * 2.6 || w * 10 < h)
            continue;
        const double fill = static_cast<double>(area) / (w * h);
        if (fill < 0.15 || fill > 0.92)
            continue;
        const cv::Rect r(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP), w, h);
        if (!mask.empty() && mask.at<uchar>(r.y + h / 2, r.x + w / 2) == 0)
            continue;
        blobs.push_back({r});
    }
    return blobs;
}

// Chains blobs into rows: neighbours of similar height, on one line, with
// character-sized gaps.
std::vector<PlateCandidate> chainRows(std::vector<Blob> blobs)
{
    std::sort(blobs.begin(), blobs.end(), [](const Blob &a, const Blob &b) { return a.r.x < b.r.x; });
    const int n = static_cast<int>(blobs.size());
    std::vector<int> parent(static_cast<std::size_t>(n));
    std::iota(parent.begin(), parent.end(), 0);
    std::vector<int> links(static_cast<std::size_t>(n), 0);
    for (int i = 0; i < n; ++i) {
        const Blob &a = blobs[static_cast<std::size_t>(i)];
        const int right = a.r.x + a.r.width;
        for (int j = i + 1; j < n; ++j) {
            const Blob &b = blobs[static_cast<std::size_t>(j)];
            const double h = std::max(a.r.height, b.r.height);
            if (b.r.x > right + 1.3 * h)
                break;
            const double ratio = static_cast<double>(std::min(a.r.height, b.r.height)) / h;
            if (ratio < 0.72)
                continue;
            if (std::abs(a.cy() - b.cy()) > 0.3 * h)
                continue;
            const int gap = b.r.x - right;
            if (gap < -0.15 * h)
                continue;
            parent[static_cast<std::size_t>(findRoot(parent, j))] = findRoot(parent, i);
        }
    }
    std::vector<std::vector<int>> groups(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        groups[static_cast<std::size_t>(findRoot(parent, i))].push_back(i);

    std::vector<PlateCandidate> rows;
    for (const auto &g : groups) {
        if (static_cast<int>(g.size()) < kMinRowLength)
            continue;
        PlateCandidate c;
        std::vector<double> heights;
        for (const int i : g) {
            c.chars.push_back(blobs[static_cast<std::size_t>(i)].r);
            heights.push_back(blobs[static_cast<std::size_t>(i)].r.height);
        }
        const double typical = median(heights);
        double spread = 0;
        for (const cv::Rect &r : c.chars)
            spread += std::abs(r.height - typical) / typical;
        spread /= static_cast<double>(c.chars.size());
        const double count = static_cast<double>(c.chars.size());
        // Plates hold five to eight characters; longer rows are mostly text
        // or texture, shorter ones fragments.
        const double countScore = count >= 5 && count <= 8 ? 1.0 : (count == 4 || count == 9 ? 0.7 : 0.35);
        c.score = countScore * (1.0 - std::min(spread, 0.5)) * std::log(typical);
        rows.push_back(std::move(c));
    }
    return rows;
}

cv::Rect boundsOf(const std::vector<cv::Rect> &rects)
{
    cv::Rect b = rects.front();
    for (const cv::Rect &r : rects)
        b |= r;
    return b;
}

double overlap(const cv::Rect &a, const cv::Rect &b)
{
    const double inter = (a & b).area();
    return inter / std::max(1.0, static_cast<double>(std::min(a.area(), b.area())));
}

// The best distinct rows, at most count more than those already in out.
std::vector<PlateCandidate> best(std::vector<PlateCandidate> all, int count,
                                 std::vector<PlateCandidate> out = {})
{
    std::sort(all.begin(), all.end(),
              [](const PlateCandidate &a, const PlateCandidate &b) { return a.score > b.score; });
    std::vector<cv::Rect> taken;
    for (const PlateCandidate &c : out)
        taken.push_back(boundsOf(c.chars));
    count += static_cast<int>(out.size());
    for (PlateCandidate &c : all) {
        if (static_cast<int>(out.size()) >= count)
            break;
        const cv::Rect b = boundsOf(c.chars);
        bool duplicate = false;
        for (const cv::Rect &t : taken)
            duplicate = duplicate || overlap(b, t) > 0.6;
        if (duplicate)
            continue;
        taken.push_back(b);
        out.push_back(std::move(c));
    }
    return out;
}

// The ink without its long horizontal runs (frame edges, bars).
cv::Mat withoutBars(const cv::Mat &binary, int block)
{
    const int length = static_cast<int>(kBarLength * block);
    cv::Mat bars, out;
    cv::morphologyEx(binary, bars, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, {length, 1}));
    cv::subtract(binary, bars, out);
    return out;
}

} // namespace

DetectedRows PlateDetector::detect(const cv::Mat &grey, const cv::Mat &mask, int darkCount,
                                   int lightCount) const
{
    std::vector<PlateCandidate> dark, light, strongDark, unbarredDark;
    const int shortSide = std::min(grey.cols, grey.rows);
    const int small = std::max(11, (shortSide / 40) | 1);
    const int large = std::max(small + 10, (shortSide / 14) | 1);
    cv::Mat grey16;
    grey.convertTo(grey16, CV_16S);
    for (const int block : {small, large}) {
        // One local mean serves both polarities: dark ink lies below it,
        // light ink above it.
        cv::Mat mean, difference, binary;
        cv::blur(grey, mean, cv::Size(block, block), cv::Point(-1, -1), cv::BORDER_REPLICATE);
        mean.convertTo(mean, CV_16S);
        cv::subtract(grey16, mean, difference);
        for (const bool lightInk : {false, true}) {
            if ((lightInk ? lightCount : darkCount) <= 0)
                continue;
            if (lightInk)
                cv::compare(difference, kInkContrast, binary, cv::CMP_GE);
            else
                cv::compare(difference, -kInkContrast, binary, cv::CMP_LE);
            auto rows = chainRows(characterBlobs(binary, mask));
            auto &target = lightInk ? light : dark;
            target.insert(target.end(), std::make_move_iterator(rows.begin()),
                          std::make_move_iterator(rows.end()));
            if (!lightInk) {
                auto unbarred = chainRows(characterBlobs(withoutBars(binary, block), mask));
                unbarredDark.insert(unbarredDark.end(), std::make_move_iterator(unbarred.begin()),
                                    std::make_move_iterator(unbarred.end()));
            }
        }
        if (darkCount > 0) {
            cv::compare(difference, -kStrongInkContrast, binary, cv::CMP_LE);
            auto rows = chainRows(characterBlobs(binary, mask));
            strongDark.insert(strongDark.end(), std::make_move_iterator(rows.begin()),
                              std::make_move_iterator(rows.end()));
        }
    }
    std::vector<PlateCandidate> darkRows = best(std::move(dark), darkCount);
    darkRows = best(std::move(strongDark), kStrongRows, std::move(darkRows));
    darkRows = best(std::move(unbarredDark), kUnbarredRows, std::move(darkRows));
    return {std::move(darkRows), best(std::move(light), lightCount)};
}

} // namespace alpr
