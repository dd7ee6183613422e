/*
 * Turns the row reader's per-column class probabilities into ranked plate readings: one row per
 * column, one column per class, with class 0 as the CTC blank. decode runs a prefix beam search on
 * each view, once free and once limited to prefixes that can still become a known pattern. It then
 * merges duplicates, rescores each reading by its exact CTC probability in every view and weights
 * it by the format prior. probabilityOf and characterCentres work from the same blank-interleaved
 * labels through the forward pass, and the latter also runs the pass backwards.
 */
#include "RowDecoder.h"

#include "RowReader.h"

#include <algorithm>
#include <map>
#include <unordered_map>

namespace alpr
{
namespace
{

// A reading's CTC labels: a blank before, between and after its
// characters; empty for a reading with a character the reader does not know.
std::vector<int> labelsOf(const std::string &plate)
{
    // For example, "AB" becomes {0, A, 0, B, 0}, which is 2n + 1 labels.
    std::vector<int> labels{0};
    for (const char c : plate) {
        const int k = readerClassOf(c);
        // Class 0 is the blank, so a 0 from readerClassOf marks an unknown character.
        if (k == 0)
            return {};
        labels.push_back(k);
        labels.push_back(0);
    }
    return labels;
}

// The CTC forward pass (columns x labels, CV_64F): at (t, i), the
// probability of the first t + 1 columns read as the labels up to i.
cv::Mat forwardPass(const cv::Mat &probabilities, const std::vector<int> &labels)
{
    const int states = static_cast<int>(labels.size());
    cv::Mat alpha(probabilities.rows, states, CV_64F, cv::Scalar(0));
    const float *p = probabilities.ptr<float>(0);
    // An alignment may start on the leading blank or on the first character.
    alpha.at<double>(0, 0) = p[labels[0]];
    if (states > 1)
        alpha.at<double>(0, 1) = p[labels[1]];
    for (int t = 1; t < probabilities.rows; ++t) {
        p = probabilities.ptr<float>(t);
        const double *before = alpha.ptr<double>(t - 1);
        double *now = alpha.ptr<double>(t);
        for (int i = 0; i < states; ++i) {
            // A state is reached by staying or by stepping one on. For "AA", the second A cannot
            // follow the first directly, so at least one blank column must separate them.
            double sum = before[i] + (i >= 1 ? before[i - 1] : 0.0);
            // A character may follow the previous one directly unless they are equal.
            if (i >= 2 && labels[i] != 0 && labels[i] != labels[i - 2])
                sum += before[i - 2];
            now[i] = sum * p[labels[i]];
        }
    }
    return alpha;
}

// The two parts are kept apart because a repeated character may only grow from a prefix that ends
// in a blank.
struct Beam {
    double blank = 0;    // probability of the prefix ending in a blank
    double nonBlank = 0; // ... ending in its last character
    double total() const { return blank + nonBlank; }
};

} // namespace

std::vector<RowReading> RowDecoder::search(const cv::Mat &probabilities, const PlatePatterns *patterns) const
{
    // The search starts from the empty prefix, certain and ending in a blank.
    std::map<std::string, Beam> beams{{std::string(), Beam{1.0, 0.0}}};
    // The same prefixes are grown column after column: each is checked
    // against the patterns once.
    std::unordered_map<std::string, bool> growable;
    const auto canGrow = [&](const std::string &prefix) {
        // A new prefix is inserted as false first and then asked of the patterns once.
        const auto [at, added] = growable.try_emplace(prefix, false);
        if (added)
            at->second = patterns->canGrowInto(prefix);
        return at->second;
    };
    for (int t = 0; t < probabilities.rows; ++t) {
        const float *p = probabilities.ptr<float>(t);
        // Most columns fall between characters: where no character is
        // likely enough to start a reading, every prefix only stays.
        if (std::none_of(p + 1, p + probabilities.cols,
                         [&](float v) { return v >= m_policy.leastCharacter; })) {
            for (auto &[prefix, beam] : beams) {
                const int last = prefix.empty() ? 0 : readerClassOf(prefix.back());
                // Only the blank or a repeat of the last character can follow here, so no prefix
                // is added and no pruning is needed. The empty prefix loses any non-blank mass.
                beam = Beam{beam.total() * p[0], last != 0 ? beam.nonBlank * p[last] : 0.0};
            }
            continue;
        }
        std::map<std::string, Beam> next;
        for (const auto &[prefix, beam] : beams) {
            // Every prefix survives a column through the blank.
            next[prefix].blank += beam.total() * p[0];
            const int last = prefix.empty() ? 0 : readerClassOf(prefix.back());
            if (last != 0)
                next[prefix].nonBlank += beam.nonBlank * p[last];
            // A prefix at longestReading can only stay as it is.
            if (prefix.size() >= m_policy.longestReading)
                continue;
            for (int k = 1; k < probabilities.cols; ++k) {
                if (p[k] < m_policy.leastCharacter)
                    continue;
                std::string grown = prefix + readerCharacterOf(k);
                // patterns is null in the free search, so only the limited search asks canGrow.
                if (patterns && !canGrow(grown))
                    continue;
                // A repeated character needs a blank between the two.
                next[grown].nonBlank += (k == last ? beam.blank : beam.total()) * p[k];
            }
        }
        std::vector<std::pair<std::string, Beam>> ranked(next.begin(), next.end());
        const std::size_t keep =
            std::min<std::size_t>(ranked.size(), static_cast<std::size_t>(m_policy.beamWidth));
        // Only the beamWidth highest totals are kept; the order among equal totals is not fixed.
        std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(keep), ranked.end(),
                          [](const auto &a, const auto &b) { return a.second.total() > b.second.total(); });
        ranked.resize(keep);
        beams = std::map<std::string, Beam>(ranked.begin(), ranked.end());
    }
    std::vector<RowReading> out;
    for (const auto &[plate, beam] : beams)
        out.push_back({plate, beam.total(), 0.0, nullptr});
    return out;
}

bool RowDecoder::oneEditApart(const std::string &a, const std::string &b)
{
    const std::string &longer = a.size() > b.size() ? a : b;
    const std::string &shorter = a.size() > b.size() ? b : a;
    // Only one inserted or deleted character counts as an edit, so strings of equal length are
    // never apart by one.
    if (longer.size() != shorter.size() + 1)
        return false;
    std::size_t i = 0;
    while (i < shorter.size() && shorter[i] == longer[i])
        ++i;
    // Past the shared start, the rest of the shorter must match the longer with one character
    // skipped. For "AB12" against "AB312", i is 2 and "12" matches "12".
    return shorter.compare(i, std::string::npos, longer, i + 1, std::string::npos) == 0;
}

double RowDecoder::oneEditAway(const std::vector<RowReading> &readings, const std::string &plate,
                               const PlatePatterns &patterns)
{
    // Returns 0 when no near reading fits no format; otherwise the highest such probability.
    double best = 0;
    for (const RowReading &r : readings)
        if (oneEditApart(r.plate, plate) && !patterns.fitsFormat(r.plate))
            best = std::max(best, r.probability);
    return best;
}

double RowDecoder::probabilityOf(const cv::Mat &probabilities, const std::string &plate)
{
    const std::vector<int> labels = labelsOf(plate);
    if (labels.empty() || probabilities.empty())
        return 0;
    const cv::Mat alpha = forwardPass(probabilities, labels);
    const double *last = alpha.ptr<double>(alpha.rows - 1);
    // A full alignment ends on the trailing blank or on the last character; this sums every
    // alignment of the plate.
    return last[alpha.cols - 1] + (alpha.cols >= 2 ? last[alpha.cols - 2] : 0.0);
}

std::vector<double> RowDecoder::characterCentres(const cv::Mat &probabilities, const std::string &plate)
{
    const std::vector<int> labels = labelsOf(plate);
    // Fewer than two labels means an empty plate or an unknown character.
    if (labels.size() < 2 || probabilities.empty())
        return {};
    // The backward pass is the forward pass over the columns and the
    // labels reversed; both count the column itself, so its probability is
    // divided out once.
    const cv::Mat forward = forwardPass(probabilities, labels);
    cv::Mat reversed;
    cv::flip(probabilities, reversed, 0);
    // State i and column t forward match state states-1-i and column columns-1-t in the reversed
    // pass.
    const cv::Mat backward = forwardPass(reversed, std::vector<int>(labels.rbegin(), labels.rend()));
    const int columns = probabilities.rows;
    const int states = static_cast<int>(labels.size());
    std::vector<double> centres;
    // Odd states are the characters.
    for (int i = 1; i < states; i += 2) {
        double mass = 0, moment = 0;
        for (int t = 0; t < columns; ++t) {
            const double p = probabilities.at<float>(t, labels[i]);
            if (p <= 0)
                continue;
            // forward times backward over p is the unnormalised mass of alignments that sit on
            // this character at column t; the centre is their mean column.
            const double here =
                forward.at<double>(t, i) * backward.at<double>(columns - 1 - t, states - 1 - i) / p;
            mass += here;
            moment += here * t;
        }
        // If any character has no alignment, no centres are returned.
        if (mass <= 0)
            return {};
        centres.push_back(moment / mass);
    }
    return centres;
}

double RowDecoder::weightOf(const RowReading &reading, const PlatePatterns &patterns) const
{
    return FormatPrior(patterns, m_policy).weight(reading.plate, reading.pattern);
}

double RowDecoder::probabilityOf(const std::vector<cv::Mat> &views, const std::string &plate)
{
    // The best single view counts, not the sum over views.
    double best = 0;
    for (const cv::Mat &v : views)
        best = std::max(best, probabilityOf(v, plate));
    return best;
}

std::vector<RowReading> RowDecoder::decode(const cv::Mat &probabilities, const PlatePatterns &patterns) const
{
    return decode(std::vector<cv::Mat>{probabilities}, patterns);
}

std::vector<RowReading> RowDecoder::decode(const std::vector<cv::Mat> &views,
                                           const PlatePatterns &patterns) const
{
    std::vector<RowReading> all;
    for (const cv::Mat &probabilities : views) {
        for (RowReading &r : search(probabilities, nullptr))
            all.push_back(r);
        if (!patterns.patterns().empty())
            for (RowReading &r : search(probabilities, &patterns))
                all.push_back(r);
    }
    std::sort(all.begin(), all.end(), [](const RowReading &a, const RowReading &b) {
        return a.plate != b.plate ? a.plate < b.plate : a.probability > b.probability;
    });
    // After sorting by plate and then by falling probability, unique keeps each plate's likeliest
    // entry.
    all.erase(std::unique(all.begin(), all.end(),
                          [](const RowReading &a, const RowReading &b) { return a.plate == b.plate; }),
              all.end());
    // This removes the empty prefix, which can survive the beam.
    all.erase(std::remove_if(all.begin(), all.end(), [](const RowReading &r) { return r.plate.empty(); }),
              all.end());
    // One view's search gives a reading's probability in that view only.
    if (views.size() > 1)
        for (RowReading &r : all)
            r.probability = probabilityOf(views, r.plate);
    // The score is the probability times the format weight of the pattern the reading fits.
    for (RowReading &r : all) {
        r.pattern = patterns.patternOf(r.plate);
        r.score = r.probability * weightOf(r, patterns);
    }
    sortBestFirst(all);
    return all;
}

} // namespace alpr
