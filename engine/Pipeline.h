#pragma once

// The data that flows through the engine's stages, in the order it flows:
//
//   decode        bytes or raw pixels -> grey picture (cv::Mat, CV_8U)
//   detect rows   grey picture        -> DetectedRows of PlateCandidate
//   segment       PlateCandidate      -> SegmentedPlate (glyphs cut out)
//   classify      SegmentedPlate      -> ClassifiedRow (ClassScores per glyph)
//   read row      SegmentedPlate      -> the learned row reader's column
//                                        probabilities
//   search        ClassifiedRow       -> ScoredReading list, checked against
//                                        the country's plate formats (from
//                                        the columns when there are any)
//   score         ScoredReading list  -> RowVerdict: the row's plate, its
//                                        evidence and its rank
//   verify        RowEvidence         -> whether the row looks like a plate
//   answer        PlateResult         -> Response, written out as JSON
//
// Stage headers include this one rather than declaring pieces of it.

#include "GlyphFeatures.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace alpr
{

// A row of character-like blobs that may be a plate's characters.
struct PlateCandidate {
    std::vector<cv::Rect> chars; // left to right
    double score = 0;
};

// What detection finds in one picture, best first.
struct DetectedRows {
    std::vector<PlateCandidate> dark;  // dark characters on a light plate
    std::vector<PlateCandidate> light; // light characters on a dark plate
};

struct SegmentedPlate {
    std::vector<cv::Mat> glyphs;          // ink masks (255 = ink), cropped to each character
    std::vector<cv::Rect> glyphBoxes;     // in the canonical crop, left to right
    std::vector<bool> detected;           // within the row the detector found
    cv::Mat binary;                       // canonical crop, ink 255
    std::array<cv::Point2f, 4> corners{}; // plate outline in picture pixels: TL, TR, BR, BL
    std::array<cv::Point2f, 4> row{};     // the characters' box in picture pixels: TL, TR, BR, BL
    cv::Mat toPicture;                    // 2 x 3: canonical crop (u, v) -> picture (x, y)
};

using ClassScores = std::array<float, kGlyphClassCount>; // probabilities, sum 1

struct ScoredReading {
    std::string plate;
    double score = 0;               // rank among all readings of one plate row
    double confidence = 0;          // 0 to 100
    std::string region;             // pattern set the reading fits, empty when none
    std::vector<std::size_t> blobs; // the row's blobs the reading is made of
};

struct CandidateReading {
    std::string plate;
    double confidence = 0; // 0 to 100
    bool matchesTemplate = false;
    std::string region; // pattern set that matched, empty when none
};

struct Point {
    int x = 0;
    int y = 0;
};

struct PlateResult {
    std::vector<CandidateReading> candidates; // best first; never empty
    std::string region;
    double regionConfidence = 0;
    double processingTimeMs = 0;
    int plateIndex = 0;
    int requestedTopN = 0;
    Point corners[4]; // top-left, top-right, bottom-right, bottom-left
};

// What a read row offers as evidence of being a plate: its best reading and
// the boxes of the characters that reading is made of.
struct RowEvidence {
    std::size_t characters = 0;
    double confidence = 0;       // 0 to 100
    bool fitsPattern = false;    // fits one of the country's patterns
    bool fitsFormat = false;     // fits one that is more than "?" (see PlatePatterns::fitsFormat)
    double glyphDistance = 0;    // mean squared feature distance to the nearest glyph
    bool readWhole = false;      // read by the learned row reader
    bool overlaid = false;       // text laid over the picture (see laidOver)
    std::vector<cv::Rect> boxes; // left to right, in the straightened row
};

// What reading a row gives: its plate, the evidence of its best reading,
// and its rank among the picture's rows.
struct RowVerdict {
    PlateResult plate;
    RowEvidence evidence;
    double rank = 0;
};

// A candidate row cut into characters and classified.
struct ClassifiedRow {
    SegmentedPlate segmented;
    std::vector<ClassScores> scores;
    std::vector<float> nearest;
    std::vector<ScoredReading> glyphReadings; // the glyph classifier's, best first
    cv::Mat columns;                          // the learned reader's column probabilities; empty without it
    cv::Mat wideColumns;                      // the same in the wide framing; empty when not read
    bool light = false;                       // read from the inverted picture
    bool overlaid = false;                    // text laid over the picture (see laidOver)
    RowVerdict verdict;                       // of its latest reading
    // The row followed on past a character its cut split, read beside it
    // (at most one, the segmenter's second row; a vector, as a row cannot
    // hold an optional of its own type).
    std::vector<ClassifiedRow> followedOn;
};

// For sorting rows, best-ranked first.
inline bool ranksHigher(const ClassifiedRow &a, const ClassifiedRow &b)
{
    return a.verdict.rank > b.verdict.rank;
}

struct RegionOfInterest {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The region clipped to a picture of the size: negative corners clamped,
// the far edges cut.
inline RegionOfInterest clippedTo(RegionOfInterest region, cv::Size size)
{
    region.x = std::clamp(region.x, 0, size.width);
    region.y = std::clamp(region.y, 0, size.height);
    region.width = std::clamp(region.width, 0, size.width - region.x);
    region.height = std::clamp(region.height, 0, size.height - region.y);
    return region;
}

struct Response {
    long long epochTimeMs = 0;
    int imgWidth = 0;
    int imgHeight = 0;
    double processingTimeMs = 0;
    std::vector<RegionOfInterest> regions;
    std::vector<PlateResult> results;
};

} // namespace alpr
