#include "CandidateSearch.h"

#include <algorithm>
#include <cmath>
#include <queue>

namespace alpr
{
namespace
{

// Where a plate format asks for a letter, a digit of the same shape stands
// in for it at a share of its own score, and the other way round. 0/O and
// 1/I differ too little in plate fonts to tell apart by shape alone: there
// the format decides.
struct LookAlike {
    char digit;
    char letter;
    float share;      // under a plate format
    float plainShare; // without one: the pair's other reading as a runner-up
};
constexpr LookAlike kLookAlikes[] = {{'0', 'O', 1.0f, 0.6f}, {'1', 'I', 1.0f, 0.6f}, {'0', 'D', 0.5f, 0},
                                     {'0', 'Q', 0.5f, 0},    {'0', 'G', 0.5f, 0},    {'1', 'J', 0.5f, 0},
                                     {'1', 'T', 0.5f, 0},    {'2', 'Z', 0.5f, 0},    {'4', 'A', 0.5f, 0},
                                     {'5', 'S', 0.5f, 0},    {'6', 'G', 0.5f, 0},    {'7', 'T', 0.5f, 0},
                                     {'8', 'B', 0.5f, 0},    {'3', 'B', 0.5f, 0}};

int classOf(char c)
{
    const auto pos = kGlyphClasses.find(c);
    return pos == std::string_view::npos ? -1 : static_cast<int>(pos);
}

// Scores of one position as a search sees them: a look-alike of the
// other kind lends part of its score.
ClassScores withLookAlikes(const ClassScores &scores, bool underPattern)
{
    ClassScores out = scores;
    for (const LookAlike &pair : kLookAlikes) {
        const float share = underPattern ? pair.share : pair.plainShare;
        const auto d = static_cast<std::size_t>(classOf(pair.digit));
        const auto l = static_cast<std::size_t>(classOf(pair.letter));
        out[d] = std::max(out[d], share * scores[l]);
        out[l] = std::max(out[l], share * scores[d]);
    }
    return out;
}

struct Choice {
    double logP;
    char c;
};

struct Partial {
    std::string text;
    double logSum = 0;
};

// k-best strings over independent positions, best first: a heap walks the
// lattice of per-position choice indexes, each state reached once.
std::vector<Partial> kBest(const std::vector<ClassScores> &positions, const std::string &mask, int count,
                           const ReadingPolicy &policy)
{
    const std::size_t n = positions.size();
    std::vector<std::vector<Choice>> choices(n);
    for (std::size_t pos = 0; pos < n; ++pos) {
        const ClassScores scores = withLookAlikes(positions[pos], !mask.empty());
        for (int c = 0; c < kGlyphClassCount; ++c) {
            const char ch = kGlyphClasses[static_cast<std::size_t>(c)];
            if (!mask.empty() && !PlatePatterns::allows(mask, pos, ch))
                continue;
            choices[pos].push_back(
                {std::log(std::max(scores[static_cast<std::size_t>(c)], policy.floor)), ch});
        }
        if (choices[pos].empty())
            return {};
        std::sort(choices[pos].begin(), choices[pos].end(),
                  [](const Choice &a, const Choice &b) { return a.logP > b.logP; });
        if (choices[pos].size() > policy.choicesPerPosition)
            choices[pos].resize(policy.choicesPerPosition);
    }
    struct State {
        double logSum;
        std::vector<std::uint8_t> index;
        std::size_t lastChanged;
        bool operator<(const State &o) const { return logSum < o.logSum; }
    };
    std::priority_queue<State> heap;
    State first{0, std::vector<std::uint8_t>(n, 0), 0};
    for (std::size_t pos = 0; pos < n; ++pos)
        first.logSum += choices[pos][0].logP;
    heap.push(first);
    std::vector<Partial> out;
    while (!heap.empty() && static_cast<int>(out.size()) < count) {
        State s = heap.top();
        heap.pop();
        Partial p;
        p.logSum = s.logSum;
        for (std::size_t pos = 0; pos < n; ++pos)
            p.text.push_back(choices[pos][s.index[pos]].c);
        out.push_back(std::move(p));
        // Successors change one position at or after the last one changed,
        // so every combination is produced exactly once.
        for (std::size_t pos = s.lastChanged; pos < n; ++pos) {
            if (s.index[pos] + 1u >= choices[pos].size())
                continue;
            State next = s;
            next.logSum += choices[pos][s.index[pos] + 1u].logP - choices[pos][s.index[pos]].logP;
            ++next.index[pos];
            next.lastChanged = pos;
            heap.push(std::move(next));
        }
    }
    return out;
}

} // namespace

std::vector<ScoredReading> searchReadings(const RowVariant &variant, const PlatePatterns &patterns, int count,
                                          std::size_t rowLength, const ReadingPolicy &policy)
{
    const FormatPrior formats(patterns, policy);
    std::vector<ScoredReading> out;
    if (variant.positions.empty() || rowLength == 0)
        return out;
    const double n = static_cast<double>(variant.positions.size());
    const double norm = static_cast<double>(std::max(rowLength, variant.positions.size()));
    auto add = [&](const std::vector<Partial> &found) {
        for (const Partial &p : found) {
            ScoredReading r;
            r.plate = p.text;
            const PlatePatterns::Pattern *pattern = patterns.patternOf(p.text);
            if (variant.patternOnly && !pattern)
                continue;
            r.region = pattern ? pattern->region : std::string();
            r.blobs = variant.blobs;
            r.confidence = 100.0 * std::exp(p.logSum / n);
            const double bonus = formats.logBonus(pattern, n);
            r.score = (p.logSum - variant.cost + bonus) / norm;
            out.push_back(std::move(r));
        }
    };
    if (!variant.patternOnly)
        add(kBest(variant.positions, {}, count, policy));
    for (const PlatePatterns::Pattern &p : patterns.patterns())
        if (p.mask.size() == variant.positions.size())
            add(kBest(variant.positions, p.mask, count, policy));
    return out;
}

namespace
{

// Reads variants of one row of blobs, keeping every reading in the order
// the variants are read.
class VariantReader
{
public:
    VariantReader(const std::vector<ClassScores> &scores, const std::vector<bool> &odd,
                  const PlatePatterns &patterns, int count, const ReadingPolicy &policy)
        : m_scores(scores), m_odd(odd), m_patterns(patterns), m_count(count), m_policy(policy)
    {
    }

    // The row without the dropped blobs and, with oneMore, each variant
    // that leaves out one further blob as well.
    void read(const std::vector<bool> &dropped, bool oneMore)
    {
        readVariant(dropped);
        if (!oneMore)
            return;
        for (std::size_t skip = 0; skip < dropped.size(); ++skip) {
            if (dropped[skip])
                continue;
            std::vector<bool> more = dropped;
            more[skip] = true;
            readVariant(more);
        }
    }

    std::vector<ScoredReading> take() { return std::move(m_readings); }

private:
    void readVariant(const std::vector<bool> &dropped)
    {
        const std::size_t n = m_scores.size();
        RowVariant v;
        std::size_t kept = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (dropped[i]) {
                if (!m_odd[i]) {
                    v.cost += i == 0 || i + 1 == n ? m_policy.dropEndCost : m_policy.dropInnerCost;
                    v.patternOnly = true;
                }
                continue;
            }
            v.positions.push_back(m_scores[i]);
            v.blobs.push_back(i);
            v.cost += m_odd[i] ? m_policy.keepOddCost : 0.0;
            ++kept;
        }
        if (kept < m_policy.minPlateLength)
            return;
        for (ScoredReading &r : searchReadings(v, m_patterns, m_count, n, m_policy))
            m_readings.push_back(std::move(r));
    }

    const std::vector<ClassScores> &m_scores;
    const std::vector<bool> &m_odd;
    const PlatePatterns &m_patterns;
    int m_count;
    const ReadingPolicy &m_policy;
    std::vector<ScoredReading> m_readings;
};

// Of n blobs, the first a and the last b dropped.
std::vector<bool> droppedEnds(std::size_t n, std::size_t a, std::size_t b)
{
    std::vector<bool> dropped(n, false);
    for (std::size_t i = 0; i < a; ++i)
        dropped[i] = true;
    for (std::size_t i = 0; i < b; ++i)
        dropped[n - 1 - i] = true;
    return dropped;
}

// dropped, and every odd blob between the a dropped at the start and the b
// at the end; empty when there is none.
std::vector<bool> withoutInnerOdd(const std::vector<bool> &dropped, const std::vector<bool> &odd,
                                  std::size_t a, std::size_t b)
{
    std::vector<bool> inner = dropped;
    bool innerOdd = false;
    for (std::size_t i = a; i + b < odd.size(); ++i)
        if (odd[i]) {
            inner[i] = true;
            innerOdd = true;
        }
    return innerOdd ? inner : std::vector<bool>();
}

} // namespace

std::vector<ScoredReading> readRowVariants(const std::vector<ClassScores> &scores,
                                           const std::vector<bool> &odd, const PlatePatterns &patterns,
                                           int count, const ReadingPolicy &policy)
{
    const std::size_t n = scores.size();
    VariantReader reader(scores, odd, patterns, count, policy);
    // Odd blobs at either end are trimmed in runs (a band letter and a
    // bolt, say); odd blobs inside are all kept or all left out; on top of
    // that, with no end or both whole runs trimmed, any one more blob may go.
    std::size_t leftRun = 0, rightRun = 0;
    while (leftRun < std::min<std::size_t>(n, policy.maxTrim) && odd[leftRun])
        ++leftRun;
    while (rightRun < std::min<std::size_t>(n - leftRun, policy.maxTrim) && odd[n - 1 - rightRun])
        ++rightRun;
    for (std::size_t a = 0; a <= leftRun; ++a) {
        for (std::size_t b = 0; b <= rightRun; ++b) {
            const std::vector<bool> dropped = droppedEnds(n, a, b);
            const std::vector<bool> inner = withoutInnerOdd(dropped, odd, a, b);
            const bool corner = (a == 0 && b == 0) || (a == leftRun && b == rightRun);
            reader.read(dropped, corner);
            if (!inner.empty())
                reader.read(inner, corner);
        }
    }
    return reader.take();
}

} // namespace alpr
