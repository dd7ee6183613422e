#include "FormatPrior.h"

#include <cmath>
#include <unordered_set>

namespace alpr
{
std::string FormatPrior::regionOf(const std::string &plate) const
{
    const PlatePatterns::Pattern *pattern = m_patterns.patternOf(plate);
    return pattern ? pattern->region : std::string();
}

double FormatPrior::weight(const std::string &plate, const PlatePatterns::Pattern *pattern) const
{
    if (!pattern)
        return m_policy.offFormatWeight;
    return pattern->weight * (m_patterns.fitsFormat(plate) ? 1.0 : m_policy.looseFormatWeight);
}

double FormatPrior::logBonus(const PlatePatterns::Pattern *pattern, double n) const
{
    // A reading that fits a format gains per character and the logarithm
    // of the format's weight (how common it is): a rare format (a neighbour
    // country's, say) still beats leaving an ordinary blob out to fit a
    // common one.
    return pattern
               ? m_policy.patternBonus * n + std::log(std::max(pattern->weight, m_policy.leastFormatWeight))
               : 0.0;
}

bool FormatPrior::matchesTemplate(const std::string &plate, const std::string &region,
                                  bool looseMatches) const
{
    return !region.empty() && (looseMatches || m_patterns.fitsFormat(plate));
}

std::vector<ScoredReading> mergeReadings(std::vector<ScoredReading> readings, int count,
                                         const ReadingPolicy &policy)
{
    sortBestFirst(readings);
    // Vanity plates and foreign formats are read as fitting none.
    const int plainPlaces = count >= 5 ? policy.plainPlaces : 0;
    std::vector<ScoredReading> fitting, plain;
    std::unordered_set<std::string> seen;
    for (ScoredReading &r : readings) {
        if (!seen.insert(r.plate).second)
            continue;
        (r.region.empty() ? plain : fitting).push_back(std::move(r));
    }
    std::vector<ScoredReading> out;
    std::size_t f = 0, p = 0;
    while (static_cast<int>(out.size()) < count && (f < fitting.size() || p < plain.size())) {
        const int left = count - static_cast<int>(out.size());
        const int plainOwed = std::max(0, plainPlaces - static_cast<int>(p));
        const bool takePlain =
            p < plain.size() && (f >= fitting.size() || plain[p].score > fitting[f].score ||
                                 left <= std::min<int>(plainOwed, static_cast<int>(plain.size() - p)));
        out.push_back(std::move(takePlain ? plain[p++] : fitting[f++]));
    }
    return out;
}

} // namespace alpr
