#include "CandidateSearch.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace alpr
{
namespace
{

constexpr double kPatternBonus = 0.6; // per character, in log-probability
constexpr float kFloor = 1e-4f;       // keeps one poor glyph from zeroing a reading

struct Partial {
    std::string text;
    double logSum = 0;
};

// k-best strings by beam search; mask empty = any class anywhere.
std::vector<Partial> beam(const std::vector<ClassScores> &positions, const std::string &mask, int count)
{
    std::vector<Partial> current{Partial{}};
    for (std::size_t pos = 0; pos < positions.size(); ++pos) {
        std::vector<Partial> next;
        next.reserve(current.size() * kGlyphClassCount);
        for (const Partial &p : current) {
            for (int c = 0; c < kGlyphClassCount; ++c) {
                const char ch = kGlyphClasses[static_cast<std::size_t>(c)];
                if (!mask.empty() && !PlatePatterns::allows(mask, pos, ch))
                    continue;
                Partial n = p;
                n.text.push_back(ch);
                n.logSum += std::log(std::max(positions[pos][static_cast<std::size_t>(c)], kFloor));
                next.push_back(std::move(n));
            }
        }
        const auto keep = std::min<std::size_t>(next.size(), static_cast<std::size_t>(count));
        std::partial_sort(next.begin(), next.begin() + static_cast<std::ptrdiff_t>(keep), next.end(),
                          [](const Partial &a, const Partial &b) { return a.logSum > b.logSum; });
        next.resize(keep);
        current = std::move(next);
        if (current.empty())
            break;
    }
    return current;
}

} // namespace

std::vector<ScoredReading> searchReadings(const std::vector<ClassScores> &positions,
                                          const PlatePatterns &patterns, int count, double penalty)
{
    std::vector<ScoredReading> out;
    if (positions.empty())
        return out;
    const double n = static_cast<double>(positions.size());
    auto add = [&](const std::vector<Partial> &found) {
        for (const Partial &p : found) {
            ScoredReading r;
            r.plate = p.text;
            r.region = patterns.regionOf(p.text);
            const double mean = p.logSum / n;
            r.confidence = 100.0 * std::exp(mean);
            r.score = mean - penalty + (r.region.empty() ? 0.0 : kPatternBonus);
            out.push_back(std::move(r));
        }
    };
    add(beam(positions, {}, count));
    for (const PlatePatterns::Pattern &p : patterns.patterns())
        if (p.mask.size() == positions.size())
            add(beam(positions, p.mask, count));
    return out;
}

std::vector<ScoredReading> mergeReadings(std::vector<ScoredReading> readings, int count)
{
    std::sort(readings.begin(), readings.end(),
              [](const ScoredReading &a, const ScoredReading &b) { return a.score > b.score; });
    std::vector<ScoredReading> out;
    std::unordered_map<std::string, bool> seen;
    for (ScoredReading &r : readings) {
        if (static_cast<int>(out.size()) >= count)
            break;
        if (seen.emplace(r.plate, true).second)
            out.push_back(std::move(r));
    }
    return out;
}

} // namespace alpr
