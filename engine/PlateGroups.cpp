#include "PlateGroups.h"

#include "Median.h"

#include <algorithm>

namespace alpr
{
namespace
{

// Where the reading's letters and digits meet, when they meet at one place
// only (letters then digits or digits then letters): the number of
// characters before it.
std::optional<std::size_t> kindsMeet(const std::string &plate)
{
    std::optional<std::size_t> meet;
    for (std::size_t i = 1; i < plate.size(); ++i) {
        if (isDigit(plate[i - 1]) == isDigit(plate[i]))
            continue;
        if (meet)
            return std::nullopt;
        meet = i;
    }
    return meet;
}

} // namespace

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A narrow character (a 1, an I) stands in a cell as wide as the others:
// the gaps are measured between cells.
std::optional<std::size_t> groupGap(const std::vector<cv::Rect> &boxes, const std::vector<std::size_t> &blobs,
                                    const ReadingPolicy &policy)
{
    if (blobs.size() < 3)
        return std::nullopt;
    const auto typical = [&](int cv::Rect::*side) {
        std::vector<double> sizes;
        for (const std::size_t b : blobs)
            sizes.push_back(boxes[b].*side);
        return median(std::move(sizes));
    };
    const double width = typical(&cv::Rect::width);
    const double height = typical(&cv::Rect::height);
    if (height <= 0)
        return std::nullopt;
    const auto margin = [&](std::size_t i) {
        return std::max(0.0, width - boxes[blobs[i]].width) / 2;
    };
    std::size_t widest = 0;
    double first = 0, second = 0;
    for (std::size_t i = 1; i < blobs.size(); ++i) {
        const cv::Rect &left = boxes[blobs[i - 1]];
        const double between = boxes[blobs[i]].x - left.x - left.width - margin(i - 1) - margin(i);
        const double gap = std::max(0.0, between) / height;
        if (gap > first) {
            second = first;
            first = gap;
            widest = i;
        } else {
            second = std::max(second, gap);
        }
    }
    if (first < policy.groupGapWidth || first < policy.groupGapLead * second)
        return std::nullopt;
    return widest;
}

// The centres of characters in one group are a character's pitch apart; a
// gap between groups adds the gap's width to one of those steps. The reader
// places centres to about a column: the step must be clearly the widest.
std::optional<double> columnGroupGap(const std::vector<double> &centres, const ReadingPolicy &policy)
{
    if (centres.size() < 4)
        return std::nullopt;
    std::vector<double> steps;
    for (std::size_t i = 1; i < centres.size(); ++i)
        steps.push_back(centres[i] - centres[i - 1]);
    const auto widest = std::max_element(steps.begin(), steps.end());
    const double step = *widest;
    const std::size_t after = static_cast<std::size_t>(widest - steps.begin());
    steps.erase(widest);
    const double next = *std::max_element(steps.begin(), steps.end());
    if (step < policy.columnGapRatio * median(std::move(steps)) || step < next + policy.columnGapLead)
        return std::nullopt;
    return (centres[after] + centres[after + 1]) / 2;
}

GroupFit groupFit(const std::string &plate, std::size_t characters, std::optional<std::size_t> gap,
                  const PlatePatterns &patterns)
{
    if (!gap || plate.size() != characters || !patterns.fitsFormat(plate))
        return GroupFit::Silent;
    const PlatePatterns::Pattern *pattern = patterns.patternOf(plate);
    if (pattern && pattern->even)
        return GroupFit::Contradicts;
    const std::optional<std::size_t> meet = kindsMeet(plate);
    if (!meet)
        return GroupFit::Silent;
    return *meet == *gap ? GroupFit::Agrees : GroupFit::Contradicts;
}

std::vector<double> groupShares(const std::vector<RowReading> &learned, const std::string &readerBest,
                                const cv::Mat &columns, const std::vector<cv::Rect> &boxes,
                                const std::vector<std::size_t> &blobs, const PlatePatterns &patterns,
                                const ReadingPolicy &policy)
{
    std::vector<GroupFit> fits(learned.size(), GroupFit::Silent);
    const std::optional<std::size_t> gap =
        blobs.size() == readerBest.size() ? groupGap(boxes, blobs, policy) : std::nullopt;
    if (gap) {
        for (std::size_t i = 0; i < learned.size(); ++i)
            fits[i] = groupFit(learned[i].plate, blobs.size(), gap, patterns);
    } else if (const std::optional<double> column =
                   columnGroupGap(RowDecoder::characterCentres(columns, readerBest), policy)) {
        // A reading meets at the gap where as many of its characters stand
        // before it as before its letters and digits meet.
        for (std::size_t i = 0; i < learned.size(); ++i) {
            if (learned[i].plate.size() != readerBest.size())
                continue;
            const std::vector<double> centres = RowDecoder::characterCentres(columns, learned[i].plate);
            const auto before =
                std::count_if(centres.begin(), centres.end(), [&](double c) { return c < *column; });
            fits[i] = groupFit(learned[i].plate, centres.size(), static_cast<std::size_t>(before), patterns);
        }
    }
    const bool agreed = std::find(fits.begin(), fits.end(), GroupFit::Agrees) != fits.end();
    std::vector<double> shares(learned.size(), 1.0);
    for (std::size_t i = 0; agreed && i < learned.size(); ++i)
        if (fits[i] == GroupFit::Contradicts)
            shares[i] = policy.misplacedGroupTrust;
    return shares;
}

} // namespace alpr
