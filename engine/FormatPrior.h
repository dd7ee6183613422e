#pragma once

#include "Pipeline.h"
#include "PlatePatterns.h"
#include "ReadingPolicy.h"

#include <algorithm>
#include <string>
#include <vector>

namespace alpr
{

// What fitting the country's plate formats is worth to a reading: the one
// place both searches ask, the glyph classifier's k-best strings (in
// log-probability) and the row reader's beam search (as a prior weight).
class FormatPrior
{
public:
    // Both are used as they are at each call.
    FormatPrior(const PlatePatterns &patterns, const ReadingPolicy &policy)
        : m_patterns(patterns), m_policy(policy)
    {
    }

    const PlatePatterns &patterns() const { return m_patterns; }

    // The likeliest format the plate fits; null when none.
    const PlatePatterns::Pattern *patternOf(const std::string &plate) const
    {
        return m_patterns.patternOf(plate);
    }
    // The region of the likeliest format the plate fits; empty when none.
    std::string regionOf(const std::string &plate) const;
    // Whether more characters may turn the prefix into a plate of a format.
    bool canGrowInto(const std::string &prefix) const { return m_patterns.canGrowInto(prefix); }

    // The row reader's prior: how a reading of the given format (null: none)
    // ranks beside others of the same probability.
    double weight(const std::string &plate, const PlatePatterns::Pattern *pattern) const;
    // The glyph classifier's: what a reading of n characters that fits the
    // format (null: none) gains, in log-probability.
    double logBonus(const PlatePatterns::Pattern *pattern, double n) const;
    // Whether a reading of the region (empty: none) reports
    // matches_template: a format of "?" only vouches for nothing but the
    // length, unless looseMatches says it counts.
    bool matchesTemplate(const std::string &plate, const std::string &region, bool looseMatches) const;

private:
    const PlatePatterns &m_patterns;
    const ReadingPolicy &m_policy;
};

// Sorts readings best (highest score) first; equal scores keep their order.
template <typename Reading> void sortBestFirst(std::vector<Reading> &readings)
{
    std::stable_sort(readings.begin(), readings.end(),
                     [](const Reading &a, const Reading &b) { return a.score > b.score; });
}

// Merges reading lists (same plate text keeps its best score), best first:
// readings that fit a format come first, but a few of the best that fit
// none keep a place at the end of a long list.
std::vector<ScoredReading> mergeReadings(std::vector<ScoredReading> readings, int count,
                                         const ReadingPolicy &policy = {});

} // namespace alpr
