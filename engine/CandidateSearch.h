#pragma once

#include "FormatPrior.h"
#include "Pipeline.h"
#include "PlatePatterns.h"

#include <string>
#include <vector>

namespace alpr
{

// One way of reading a row of blobs: which blobs are read as characters,
// and what leaving the others out (or keeping doubtful ones) costs.
struct RowVariant {
    std::vector<ClassScores> positions;
    double cost = 0;                // in log-probability, subtracted from the score
    bool patternOnly = false;       // keep only readings that fit a plate format
    std::vector<std::size_t> blobs; // which of the row's blobs are read, left to right
};

// The best readings of one character sequence: plain k-best strings from the
// per-position scores, and for every pattern of the same length the k-best
// strings that fit it (this is where look-alikes such as O/0, I/1, B/8 are
// settled by position). Readings that fit a pattern rank higher, by what
// FormatPrior::logBonus says fitting is worth. Scores are
// divided by rowLength, the blob count of the whole row, so that variants
// of one row compare fairly.
std::vector<ScoredReading> searchReadings(const RowVariant &variant, const PlatePatterns &patterns, int count,
                                          std::size_t rowLength, const ReadingPolicy &policy = {});

// All readings of a row of blobs, from the whole row and from rows without
// some blobs: a band letter or an emblem at an end, a coat of arms or a
// seal between the groups are the commonest extra blobs. Doubtful blobs
// (odd) cost nothing to leave out and something to keep; leaving out an
// ordinary blob must buy a plate format.
std::vector<ScoredReading> readRowVariants(const std::vector<ClassScores> &scores,
                                           const std::vector<bool> &odd, const PlatePatterns &patterns,
                                           int count, const ReadingPolicy &policy = {});

} // namespace alpr
