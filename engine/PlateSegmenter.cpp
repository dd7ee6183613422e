#include "PlateSegmenter.h"

#include "GlyphFeatures.h"
#include "Median.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace alpr
{
namespace
{

constexpr double kH = kCanonicalCharHeight;
constexpr int kCropHeight = static_cast<int>(kH * 2);
constexpr int kMaxGlyphs = 10;
// Room, in character heights, left at both ends of the detected row for
// characters the detector missed (touching ones, emblems, worn ones).
constexpr double kEndMargin = 2.2;
// Where a character is cut by the crop's end, the row is cut again with this
// margin, and the characters beyond that one are followed while they stand
// no further apart than kNeighbourGap character heights.
constexpr double kWiderMargin = 3 * kEndMargin;
constexpr double kNeighbourGap = 0.6;
constexpr int kLocalBlock = 31; // about three quarters of a character height
constexpr double kLocalOffset = 6;
constexpr double kGlobalMargin = 25;
constexpr int kLongestStroke = static_cast<int>(kH * 1.25); // longer than any character bar
// The row sits at rows kH/2 .. 3kH/2 of the crop by construction; ink from
// kFirstInkRow to kEndInkRow is kept, what lies well above and below is
// cleared.
constexpr int kInkReach = static_cast<int>(kH * 0.14);
constexpr int kFirstInkRow = std::max(0, static_cast<int>(kH / 2) - kInkReach);
constexpr int kEndInkRow = std::min(kCropHeight, static_cast<int>(kH * 1.5) + kInkReach);

struct Piece {
    cv::Rect box;
    std::vector<int> labels;
};

// Splits a blob holding several touching characters at the weakest columns.
std::vector<Piece> splitWide(const Piece &p, const cv::Mat &ink)
{
    // Bold W, M or A reach a character height in width; two fused
    // characters are wider than that.
    if (p.box.width < 1.3 * kH)
        return {p};
    const int parts = std::max(2, static_cast<int>(p.box.width / (0.72 * kH)));
    cv::Mat column;
    cv::reduce(ink(p.box), column, 0, cv::REDUCE_SUM, CV_32S);
    std::vector<int> cuts{0};
    for (int k = 1; k < parts; ++k) {
        const int expected = p.box.width * k / parts;
        const int reach = std::max(2, p.box.width / parts / 3);
        int best = expected;
        for (int x = std::max(1, expected - reach); x < std::min(p.box.width - 1, expected + reach); ++x)
            if (column.at<int>(0, x) < column.at<int>(0, best))
                best = x;
        cuts.push_back(best);
    }
    cuts.push_back(p.box.width);
    std::vector<Piece> out;
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
        Piece q = p;
        q.box.x = p.box.x + cuts[k];
        q.box.width = std::max(1, cuts[k + 1] - cuts[k]);
        out.push_back(q);
    }
    return out;
}

// The line through a candidate's blob centres, least squares, and the
// row's extent along it.
struct RowLine {
    double angle = 0;
    double charHeight = 0; // across the line
    double left = 0;
    double right = 0;
    double cx = 0; // centre of the row on the line
    double cy = 0;
};

RowLine fitRowLine(const std::vector<cv::Rect> &chars)
{
    std::vector<double> heights;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const cv::Rect &r : chars) {
        const double x = r.x + r.width / 2.0, y = r.y + r.height / 2.0;
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
        heights.push_back(r.height);
    }
    const double n = static_cast<double>(chars.size());
    const double denominator = n * sxx - sx * sx;
    double slope = std::abs(denominator) > 1e-9 ? (n * sxy - sx * sy) / denominator : 0.0;
    slope = std::clamp(slope, -0.35, 0.35);
    RowLine line;
    line.angle = std::atan(slope);
    line.charHeight = median(heights) * std::cos(line.angle);
    line.left = chars.front().x;
    line.right = chars.back().x + chars.back().width;
    line.cx = (line.left + line.right) / 2.0;
    line.cy = sy / n + slope * (line.cx - sx / n);
    return line;
}

// The row straightened and scaled so that its characters are kH high in
// the middle of a kCropHeight crop.
struct CanonicalCrop {
    cv::Mat grey;
    cv::Mat toPicture; // 2 x 3: canonical (u, v) -> picture (x, y)
    int bandLeft = 0;  // the detected row lies between bandLeft and width - bandLeft
};

// Canonical crop with a margin of that many character heights at both ends
// to catch characters the detector missed; empty when implausibly narrow or
// wide.
std::optional<CanonicalCrop> straightenRow(const cv::Mat &grey, const RowLine &line, double margin)
{
    const double scale = kH / line.charHeight;
    const double span = (line.right - line.left) / std::cos(line.angle);
    const int width = static_cast<int>(std::lround((span + 2 * margin * line.charHeight) * scale));
    if (width < 8 || width > 4000)
        return std::nullopt;
    const double c = std::cos(line.angle) / scale, s = std::sin(line.angle) / scale;
    CanonicalCrop crop;
    crop.toPicture = (cv::Mat_<double>(2, 3) << c, -s, line.cx - c * width / 2.0 + s * kCropHeight / 2.0, s,
                      c, line.cy - s * width / 2.0 - c * kCropHeight / 2.0);
    cv::warpAffine(grey, crop.grey, crop.toPicture, cv::Size(width, kCropHeight),
                   cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
    crop.bandLeft = static_cast<int>(margin * line.charHeight * scale);
    return crop;
}

// Ink (255) of the crop. Ink is what is darker than its surroundings
// (parts characters that a blurred gap joins) and darker than the Otsu
// level of the character band plus a margin (keeps shadows and dirt on the
// plate out).
cv::Mat binarise(const CanonicalCrop &crop)
{
    // The band between the outer blobs is mostly plate.
    const int width = crop.grey.cols;
    const cv::Rect band(std::clamp(crop.bandLeft, 0, width - 1), static_cast<int>(kH / 2),
                        std::max(1, std::min(width - crop.bandLeft * 2, width - crop.bandLeft)),
                        static_cast<int>(kH));
    cv::Mat bandBinary;
    const double level =
        cv::threshold(crop.grey(band), bandBinary, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
    cv::Mat local, global, binary;
    cv::adaptiveThreshold(crop.grey, local, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY_INV,
                          kLocalBlock, kLocalOffset);
    cv::threshold(crop.grey, global, level + kGlobalMargin, 255, cv::THRESH_BINARY_INV);
    cv::bitwise_and(local, global, binary);
    // Clearing what lies well above and below the row parts characters from
    // a frame or bumper they touch, the commonest cause of lost characters
    // on tight plates.
    binary.rowRange(0, kFirstInkRow).setTo(0);
    binary.rowRange(kEndInkRow, kCropHeight).setTo(0);
    // Horizontal strokes longer than any character's (frame edges, the
    // plate's border) are taken out so characters touching them stand alone.
    cv::Mat lines;
    cv::morphologyEx(binary, lines, cv::MORPH_OPEN,
                     cv::getStructuringElement(cv::MORPH_RECT, cv::Size(kLongestStroke, 1)));
    binary -= lines;
    return binary;
}

// The connected pieces of ink on the row's line; labels receives the
// label picture the pieces refer to.
std::vector<Piece> inkPieces(const cv::Mat &binary, cv::Mat &labels)
{
    cv::Mat stats, centroids;
    const int count = cv::connectedComponentsWithStats(binary, labels, stats, centroids, 8, CV_32S);
    std::vector<Piece> pieces;
    const double mid = kCropHeight / 2.0;
    for (int i = 1; i < count; ++i) {
        const cv::Rect r(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                         stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
        if (r.height < 4 || r.y + r.height < mid - kH * 0.3 || r.y > mid + kH * 0.3)
            continue;
        // Cut at both cleared lines: frame, bumper or body, not a character.
        if (r.height > 1.35 * kH || (r.y <= kFirstInkRow && r.y + r.height >= kEndInkRow))
            continue;
        pieces.push_back({r, {i}});
    }
    return pieces;
}

// Broken characters: pieces above one another become one. Left to right.
std::vector<Piece> joinStacked(std::vector<Piece> pieces)
{
    std::sort(pieces.begin(), pieces.end(), [](const Piece &a, const Piece &b) { return a.box.x < b.box.x; });
    std::vector<Piece> merged;
    for (const Piece &p : pieces) {
        if (!merged.empty()) {
            Piece &last = merged.back();
            const int shared =
                std::min(last.box.x + last.box.width, p.box.x + p.box.width) - std::max(last.box.x, p.box.x);
            if (shared > 0.6 * std::min(last.box.width, p.box.width) &&
                (last.box | p.box).height <= 1.3 * kH) {
                last.box |= p.box;
                last.labels.insert(last.labels.end(), p.labels.begin(), p.labels.end());
                continue;
            }
        }
        merged.push_back(p);
    }
    return merged;
}

// Pieces of character size and ink density, touching characters split.
std::vector<Piece> characterPieces(const std::vector<Piece> &pieces, const cv::Mat &binary)
{
    std::vector<Piece> glyphs;
    for (const Piece &p : pieces) {
        if (p.box.height < 0.6 * kH || p.box.width < 2 || p.box.width > 3.5 * kH)
            continue;
        const double fill = static_cast<double>(cv::countNonZero(binary(p.box))) / p.box.area();
        // Solid blocks wider than an I are frame ends or shadows.
        if (fill < 0.12 || fill > 0.95)
            continue;
        for (const Piece &q : splitWide(p, binary))
            glyphs.push_back(q);
    }
    return glyphs;
}

// Leaves out pieces much shorter or taller than the typical one.
void dropOddHeights(std::vector<Piece> &glyphs)
{
    std::vector<double> glyphHeights;
    for (const Piece &p : glyphs)
        glyphHeights.push_back(p.box.height);
    const double typical = median(glyphHeights);
    std::erase_if(glyphs, [&](const Piece &p) {
        return p.box.height < 0.75 * typical || p.box.height > 1.3 * typical;
    });
}

// Too many blobs: gives up the ones farthest outside the detected row;
// false when too many lie within it.
bool trimToMaxGlyphs(std::vector<Piece> &glyphs, int bandLeft, int width)
{
    auto outside = [&](const Piece &p) {
        const int centre = p.box.x + p.box.width / 2;
        return std::max({0, bandLeft - centre, centre - (width - bandLeft)});
    };
    while (static_cast<int>(glyphs.size()) > kMaxGlyphs) {
        auto far = outside(glyphs.front()) >= outside(glyphs.back()) ? glyphs.begin() : glyphs.end() - 1;
        if (outside(*far) == 0)
            return false;
        glyphs.erase(far);
    }
    return true;
}

// Each piece's own ink, cropped tight, into the plate's glyphs.
void cutGlyphs(const std::vector<Piece> &glyphs, const cv::Mat &labels, int bandLeft, SegmentedPlate &out)
{
    const int width = out.binary.cols;
    for (const Piece &p : glyphs) {
        cv::Mat ink(p.box.size(), CV_8U, cv::Scalar(0));
        const cv::Mat lab = labels(p.box);
        for (const int l : p.labels)
            ink.setTo(255, lab == l);
        const cv::Rect tight = cv::boundingRect(ink);
        if (tight.area() == 0)
            continue;
        out.glyphs.push_back(ink(tight).clone());
        out.glyphBoxes.push_back(tight + p.box.tl());
        const int centre = p.box.x + tight.x + tight.width / 2;
        out.detected.push_back(centre >= bandLeft && centre < width - bandLeft);
    }
}

// A box of the canonical crop with a margin (in character heights), back in
// the picture.
std::array<cv::Point2f, 4> toPictureCorners(const cv::Rect2d &box, const cv::Mat &toPicture,
                                            double sideMargin, double topMargin)
{
    const double mx = sideMargin * kH, my = topMargin * kH;
    const cv::Point2d canonical[4] = {{box.x - mx, box.y - my},
                                      {box.x + box.width + mx, box.y - my},
                                      {box.x + box.width + mx, box.y + box.height + my},
                                      {box.x - mx, box.y + box.height + my}};
    std::array<cv::Point2f, 4> corners;
    for (std::size_t i = 0; i < 4; ++i) {
        const cv::Point2d &p = canonical[i];
        corners[i] =
            cv::Point2f(static_cast<float>(toPicture.at<double>(0, 0) * p.x +
                                           toPicture.at<double>(0, 1) * p.y + toPicture.at<double>(0, 2)),
                        static_cast<float>(toPicture.at<double>(1, 0) * p.x +
                                           toPicture.at<double>(1, 1) * p.y + toPicture.at<double>(1, 2)));
    }
    return corners;
}

cv::Rect unionOf(const std::vector<cv::Rect> &boxes)
{
    cv::Rect row = boxes.front();
    for (const cv::Rect &r : boxes)
        row |= r;
    return row;
}

// The row's outline and characters' box from the box the characters take
// in the canonical crop.
void placeRow(SegmentedPlate &plate, const cv::Rect2d &characters)
{
    plate.corners = toPictureCorners(characters, plate.toPicture, 0.35, 0.3); // the plate's outline
    plate.row = toPictureCorners(characters, plate.toPicture, 0, 0);
}

// A row cut out at one margin: its crop, ink and character pieces.
struct CutRow {
    CanonicalCrop crop;
    cv::Mat binary;
    cv::Mat labels;
    std::vector<Piece> glyphs;
};

std::optional<CutRow> cutRow(const cv::Mat &grey, const RowLine &line, double margin)
{
    std::optional<CanonicalCrop> crop = straightenRow(grey, line, margin);
    if (!crop)
        return std::nullopt;
    CutRow row{std::move(*crop), {}, {}, {}};
    row.binary = binarise(row.crop);
    row.glyphs = characterPieces(joinStacked(inkPieces(row.binary, row.labels)), row.binary);
    if (row.glyphs.size() < 2)
        return std::nullopt;
    dropOddHeights(row.glyphs);
    if (row.glyphs.empty())
        return std::nullopt;
    return row;
}

// Keeps the wider cut's pieces that reach into the narrower one (from
// offset, width long) and, at an end where that one split a character,
// those that follow on from it; false when none follows on.
bool followOn(CutRow &wider, int offset, int width, bool atLeft, bool atRight)
{
    std::vector<Piece> &glyphs = wider.glyphs;
    const auto inside = [&](const Piece &p) {
        return p.box.br().x > offset && p.box.x < offset + width;
    };
    auto first = std::find_if(glyphs.begin(), glyphs.end(), inside);
    if (first == glyphs.end())
        return false;
    auto last = std::find_if(glyphs.rbegin(), glyphs.rend(), inside).base();
    const double gap = kNeighbourGap * kH;
    bool followed = false;
    while (atLeft && first != glyphs.begin() && first->box.x - std::prev(first)->box.br().x <= gap) {
        --first;
        followed = true;
    }
    while (atRight && last != glyphs.end() && last->box.x - std::prev(last)->box.br().x <= gap) {
        ++last;
        followed = true;
    }
    glyphs = std::vector<Piece>(first, last);
    return followed;
}

} // namespace

std::vector<SegmentedPlate> PlateSegmenter::segment(const cv::Mat &grey,
                                                    const std::vector<cv::Rect> &chars) const
{
    std::vector<SegmentedPlate> out;
    if (chars.size() < 2)
        return out;
    const RowLine line = fitRowLine(chars);
    std::optional<CutRow> row = cutRow(grey, line, kEndMargin);
    if (!row)
        return out;
    const bool cutLeft = row->glyphs.front().box.x <= 0;
    const bool cutRight = row->glyphs.back().box.br().x >= row->crop.grey.cols;
    std::optional<CutRow> wider;
    if (cutLeft || cutRight) {
        wider = cutRow(grey, line, kWiderMargin);
        if (wider && !followOn(*wider, wider->crop.bandLeft - row->crop.bandLeft, row->crop.grey.cols,
                               cutLeft, cutRight))
            wider.reset();
    }
    for (CutRow *cut : {&*row, wider ? &*wider : nullptr}) {
        if (!cut || !trimToMaxGlyphs(cut->glyphs, cut->crop.bandLeft, cut->crop.grey.cols) ||
            cut->glyphs.empty())
            continue;
        SegmentedPlate plate;
        plate.binary = cut->binary;
        cutGlyphs(cut->glyphs, cut->labels, cut->crop.bandLeft, plate);
        if (plate.glyphs.empty())
            continue;
        plate.toPicture = cut->crop.toPicture;
        placeRow(plate, unionOf(plate.glyphBoxes));
        out.push_back(std::move(plate));
    }
    return out;
}

std::vector<std::size_t> PlateSegmenter::narrow(SegmentedPlate &plate, double from, double to)
{
    if (plate.glyphBoxes.empty() || plate.toPicture.empty() || !(to > from))
        return {};
    const cv::Rect row = unionOf(plate.glyphBoxes);
    const double left = row.x + from * row.width, right = row.x + to * row.width;
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < plate.glyphBoxes.size(); ++i) {
        const double centre = plate.glyphBoxes[i].x + plate.glyphBoxes[i].width / 2.0;
        if (centre >= left && centre <= right)
            kept.push_back(i);
    }
    if (kept.size() < 2)
        return {};
    SegmentedPlate narrowed;
    for (const std::size_t i : kept) {
        narrowed.glyphs.push_back(plate.glyphs[i]);
        narrowed.glyphBoxes.push_back(plate.glyphBoxes[i]);
        narrowed.detected.push_back(plate.detected[i]);
    }
    const cv::Rect height = unionOf(narrowed.glyphBoxes);
    narrowed.binary = plate.binary;
    narrowed.toPicture = plate.toPicture;
    placeRow(narrowed, cv::Rect2d(left, height.y, right - left, height.height));
    plate = std::move(narrowed);
    return kept;
}

std::optional<std::pair<double, double>> PlateSegmenter::withoutOddEnds(const SegmentedPlate &plate,
                                                                        double oddWidth, double oddHeight,
                                                                        std::size_t fewest)
{
    const std::vector<cv::Rect> &boxes = plate.glyphBoxes;
    if (boxes.size() < fewest + 2)
        return std::nullopt;
    std::vector<double> widths, heights;
    for (std::size_t i = 1; i + 1 < boxes.size(); ++i) {
        widths.push_back(boxes[i].width);
        heights.push_back(boxes[i].height);
    }
    const double width = median(std::move(widths)), height = median(std::move(heights));
    const auto odd = [&](const cv::Rect &b) {
        return b.width > oddWidth * width || b.height < oddHeight * height;
    };
    const bool first = odd(boxes.front()), last = odd(boxes.back());
    if (!first && !last)
        return std::nullopt;
    const cv::Rect row = unionOf(boxes);
    const double length = std::max(1, row.width);
    return std::pair(first ? (boxes[1].x - row.x) / length : 0.0,
                     last ? (boxes[boxes.size() - 2].br().x - row.x) / length : 1.0);
}

} // namespace alpr
