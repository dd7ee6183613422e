#pragma once

#include "PlatePatterns.h"
#include "ReadingPolicy.h"
#include "RowDecoder.h"

#include <opencv2/core.hpp>

#include <optional>
#include <string>
#include <vector>

namespace alpr
{

bool isDigit(char c);

// A plate's groups part where its letters and digits meet (the older
// Brazilian "ABC-1234", the Paraguayan "ABCD 123"), at a space, a hyphen or
// a dot wider than the gaps between characters; an evenly spaced format
// (the Brazilian Mercosur "ABC1D23") has no such gap. What a row's group gap
// (the number of characters before it) says of a reading that fits a format.
enum class GroupFit { Silent, Agrees, Contradicts };

// Where the row's characters (blobs, left to right) part in two groups at
// one gap clearly wider than the others: the number of characters before it.
std::optional<std::size_t> groupGap(const std::vector<cv::Rect> &boxes, const std::vector<std::size_t> &blobs,
                                    const ReadingPolicy &policy);

// The same seen by the reader in a reading's character centres (its
// columns, left to right): the column between the two groups.
std::optional<double> columnGroupGap(const std::vector<double> &centres, const ReadingPolicy &policy);

GroupFit groupFit(const std::string &plate, std::size_t characters, std::optional<std::size_t> gap,
                  const PlatePatterns &patterns);

// Where the row shows a group gap and a reading meets there, one that meets
// elsewhere (an I read for the 1 after the dash) is that much less likely:
// each reading's share of its prior, 1 where the gap says nothing. The gap
// is measured between the blobs that stand for the row's characters where
// they are as many as the reader's likeliest reading has; otherwise (the
// segmenter merged or lost a character), or where they show no gap, between
// that reading's character centres, and it then speaks only of readings as
// long (a reading a character short shows a wide step where it left one out).
std::vector<double> groupShares(const std::vector<RowReading> &learned, const std::string &readerBest,
                                const cv::Mat &columns, const std::vector<cv::Rect> &boxes,
                                const std::vector<std::size_t> &blobs, const PlatePatterns &patterns,
                                const ReadingPolicy &policy);

} // namespace alpr
