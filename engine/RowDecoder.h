#pragma once

#include "FormatPrior.h"
#include "PlatePatterns.h"

#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace alpr
{

// A reading of a row and the probability the reader gives it: the sum over
// every alignment of its characters to the reader's columns.
struct RowReading {
    std::string plate;
    double probability = 0;
    double score = 0;                                // probability weighed by the format it fits
    const PlatePatterns::Pattern *pattern = nullptr; // the first format it fits
};

// CTC prefix beam search over the reader's column probabilities (columns x
// classes, class 0 the blank). Two searches run: one free, and one that only
// grows readings that can still fit one of the patterns, so a look-alike
// (0/O, 1/I, 8/B) is settled by where it stands in the plate's format.
// A reading is weighed by the format it fits (FormatPrior::weight);
// readings come back best weighed first, each once.
class RowDecoder
{
public:
    explicit RowDecoder(const ReadingPolicy &policy = {}) : m_policy(policy) {}

    std::vector<RowReading> decode(const cv::Mat &probabilities, const PlatePatterns &patterns) const;
    // The same row read in several views (framings): every view's readings,
    // each with its probability in the view that shows it best.
    std::vector<RowReading> decode(const std::vector<cv::Mat> &views, const PlatePatterns &patterns) const;

    // The probability of one given reading (CTC forward pass); 0 for a
    // reading with a character the reader does not know.
    static double probabilityOf(const cv::Mat &probabilities, const std::string &plate);
    // Its greatest over several views.
    static double probabilityOf(const std::vector<cv::Mat> &views, const std::string &plate);
    // Where each character of a reading stands in one view: the column of its centre,
    // averaged over every alignment (CTC forward-backward); empty for a
    // reading with a character the reader does not know.
    static std::vector<double> characterCentres(const cv::Mat &probabilities, const std::string &plate);

    // Whether the two readings differ by one character added or left out.
    static bool oneEditApart(const std::string &a, const std::string &b);
    // The probability of the likeliest of the readings one edit away from
    // the plate that fit no format of the patterns; 0 when none does.
    static double oneEditAway(const std::vector<RowReading> &readings, const std::string &plate,
                              const PlatePatterns &patterns);

    // How a reading ranks beside others of the same probability.
    double weightOf(const RowReading &reading, const PlatePatterns &patterns) const;

private:
    std::vector<RowReading> search(const cv::Mat &probabilities, const PlatePatterns *patterns) const;

    ReadingPolicy m_policy;
};

} // namespace alpr
