#pragma once

#include "GlyphClassifier.h"
#include "PlatePatterns.h"

#include <string>
#include <vector>

namespace alpr
{

struct ScoredReading {
    std::string plate;
    double score = 0;      // mean log-probability per character, plus bonuses
    double confidence = 0; // 0 to 100
    std::string region;    // pattern set the reading fits, empty when none
};

// The best readings of one character sequence: plain k-best strings from the
// per-position scores, and for every pattern of the same length the k-best
// strings that fit it (this is where look-alikes such as O/0, I/1, B/8 are
// settled by position). Readings that fit a pattern rank higher.
std::vector<ScoredReading> searchReadings(const std::vector<ClassScores> &positions,
                                          const PlatePatterns &patterns, int count, double penalty);

// Merges reading lists (same plate text keeps its best score), best first.
std::vector<ScoredReading> mergeReadings(std::vector<ScoredReading> readings, int count);

} // namespace alpr
