#pragma once

#include "EngineConfig.h"
#include "Pipeline.h"
#include "PlatePatterns.h"
#include "RowDecoder.h"
#include "RowReader.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace alpr
{

// Reads one classified row: its readings from the learned reader's columns
// (or, without them, from the glyph classifier's scores) checked against
// the country's plate formats, and from the best of them the row's plate,
// its evidence of being a plate and its rank among the picture's rows.
class RowScorer
{
public:
    // The scorer reads its engine's configuration, patterns and reader as
    // they are at each call.
    RowScorer(const EngineConfig &config, const PlatePatterns &patterns, const RowReader &reader)
        : m_config(config), m_patterns(patterns), m_reader(reader)
    {
    }

    void setTopN(int topN) { m_topN = std::clamp(topN, 1, 1000); }
    void setDefaultRegion(const std::string &region) { m_defaultRegion = region; }

    // The row's plate, evidence and rank from its columns, or from its glyph
    // readings without them; none without a reading. area: where the row's
    // picture lies in the whole picture.
    std::optional<RowVerdict> verdictOf(const ClassifiedRow &row, const cv::Rect &area) const;
    // The row's readings from the glyph classifier's scores, best first.
    std::vector<ScoredReading> glyphReadings(const ClassifiedRow &row) const;

private:
    // The readings' scores given the reader, the classifier's vote for those
    // it backs and the formats (each format's weight times the reading's
    // share), and their sum with what no reading carries.
    struct Weighing {
        std::vector<double> scores;
        double total = 0;
        double confidence(std::size_t i) const { return total > 0 ? 100.0 * scores[i] / total : 0.0; }
    };
    Weighing weigh(const std::vector<RowReading> &learned, const RowDecoder &decoder, double evidence,
                   const std::vector<double> &shares,
                   const std::function<bool(const std::string &)> &voted) const;

    // The row's readings from the learned reader's columns and its glyph
    // readings, best first, and how probable a reading of a plate's length
    // is at all.
    struct ColumnReadings {
        std::vector<ScoredReading> readings;
        double plateness = 0;
    };
    ColumnReadings columnReadings(const ClassifiedRow &row) const;
    // The probability of the glyph classifier's reading (second) among the
    // learned readings, where it is added when the reader did not find it.
    double votedProbability(std::vector<RowReading> &learned, const std::string &second,
                            const std::vector<cv::Mat> &views) const;
    // The answer's plate from the row's readings, best first (not empty).
    PlateResult plateOf(const std::vector<ScoredReading> &readings, const SegmentedPlate &segmented,
                        const cv::Point &offset) const;

    const EngineConfig &m_config;
    const PlatePatterns &m_patterns;
    const RowReader &m_reader;
    std::string m_defaultRegion;
    int m_topN = 10;
};

} // namespace alpr
