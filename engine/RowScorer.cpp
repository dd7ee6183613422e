#include "RowScorer.h"

#include "CandidateSearch.h"
#include "FormatPrior.h"
#include "GlyphFeatures.h"
#include "Median.h"
#include "PlateGroups.h"
#include "RowDecoder.h"

#include <algorithm>
#include <cmath>

namespace alpr
{
namespace
{

// Whether the characters' row reaches to within half a character of the
// picture's edge, where a character may be cut off.
bool cutByEdge(const std::array<cv::Point2f, 4> &row, const cv::Size &size, float edgeRoom)
{
    const cv::Point2f across = row[3] - row[0];
    const float room = edgeRoom * std::hypot(across.x, across.y);
    return std::any_of(row.begin(), row.end(), [&](const cv::Point2f &p) {
        return p.x < room || p.y < 0 || p.x > static_cast<float>(size.width) - room ||
               p.y > static_cast<float>(size.height);
    });
}

// Readings that differ only in characters the country's plates do not tell
// apart (the letter O and the digit 0, say) are one plate: it is given as
// written there, with their confidences added up (in the order first seen:
// the caller ranks them again).
std::vector<ScoredReading> writtenReadings(std::vector<ScoredReading> readings, const FormatPrior &formats)
{
    std::vector<ScoredReading> out;
    for (ScoredReading &r : readings) {
        const std::string written = formats.patterns().written(r.plate);
        if (written != r.plate) {
            r.region = formats.regionOf(written);
            r.plate = written;
        }
        const auto same =
            std::find_if(out.begin(), out.end(), [&](const ScoredReading &o) { return o.plate == r.plate; });
        if (same == out.end()) {
            out.push_back(std::move(r));
            continue;
        }
        same->score += r.score;
        same->confidence += r.confidence;
    }
    return out;
}

// A reading of letters only or digits only that fits no format is as often
// a word or a number printed near the plate (a dealer's name, a telephone
// number) as a plate: it is that much less likely right.
void doubtOneKind(std::vector<ScoredReading> &readings, const PlatePatterns &patterns, double trust)
{
    for (ScoredReading &r : readings) {
        const bool digits = std::all_of(r.plate.begin(), r.plate.end(), isDigit);
        const bool letters = std::none_of(r.plate.begin(), r.plate.end(), isDigit);
        if ((digits || letters) && !patterns.fitsFormat(r.plate)) {
            r.score *= trust;
            r.confidence *= trust;
        }
    }
}

// Where one of the country's formats has a letter and another a digit, a
// plain bar is read as the letter I as often as the digit 1 is (the older
// Brazilian plates' 1 among them): a reading with an I that would fit
// another format with a 1 in its place is that much less likely right,
// however sure the reader is. Readings with the 1 are not doubted: the
// reader takes a bar for an I far more often than for a 1.
void doubtBarLetters(std::vector<ScoredReading> &readings, const PlatePatterns &patterns, double trust)
{
    for (ScoredReading &r : readings) {
        if (r.region.empty())
            continue;
        for (std::size_t i = 0; i < r.plate.size(); ++i) {
            if (r.plate[i] != 'I')
                continue;
            std::string other = r.plate;
            other[i] = '1';
            const PlatePatterns::Pattern *pattern = patterns.patternOf(other);
            if (pattern && pattern->mask[i] == '#' && patterns.fitsFormat(other)) {
                r.confidence *= trust;
                break;
            }
        }
    }
}

// The glyph each character of a reading stands on, found by where the
// reader sees the character along the row; none (npos) where no glyph
// holds it, or one glyph holds two characters (joined by blur).
std::vector<std::size_t> glyphsUnder(const ClassifiedRow &row, const std::string &plate)
{
    constexpr std::size_t none = std::string::npos;
    const SegmentedPlate &s = row.segmented;
    std::vector<std::size_t> under(plate.size(), none);
    const std::vector<double> centres = RowDecoder::characterCentres(row.columns, plate);
    const cv::Point2d origin = s.row[0], along = s.row[1] - s.row[0];
    const double length2 = along.dot(along);
    if (centres.size() != plate.size() || s.toPicture.rows != 2 || length2 < 1)
        return under;
    // Each glyph's ends, across its middle, in the picture: the part of
    // the row's length it takes.
    std::vector<cv::Point2d> ends;
    for (const cv::Rect &b : s.glyphBoxes) {
        ends.emplace_back(b.x, b.y + b.height / 2.0);
        ends.emplace_back(b.x + b.width, b.y + b.height / 2.0);
    }
    cv::transform(ends, ends, s.toPicture);
    const auto shareOf = [&](std::size_t end) {
        return (ends[end] - origin).dot(along) / length2;
    };
    std::vector<int> characters(s.glyphBoxes.size(), 0);
    for (std::size_t i = 0; i < plate.size(); ++i) {
        const double at = RowReader::rowShare(centres[i], row.columns.rows, s.row, RowReader::kTaught);
        for (std::size_t g = 0; g < s.glyphBoxes.size(); ++g)
            if (shareOf(2 * g) <= at && at <= shareOf(2 * g + 1)) {
                under[i] = g;
                ++characters[g];
                break;
            }
    }
    for (std::size_t &g : under)
        if (g != none && characters[g] > 1)
            g = none;
    return under;
}

// An H is the same above its bar as below it; an M's or a W's inner
// strokes meet above or below (which way depends on the typeface). The
// reader and the classifier both take a soft or small M or W for an H: a
// reading whose H stands on a blob whose inner ink leans well one way is
// that much less likely right. The blob is the classifier's where its blobs
// pair with the reading's characters, else the one the reader sees the H on.
void doubtLeaningH(std::vector<ScoredReading> &readings, const ClassifiedRow &row, double lean, double trust)
{
    const std::vector<cv::Mat> &glyphs = row.segmented.glyphs;
    for (ScoredReading &r : readings) {
        if (r.plate.find('H') == std::string::npos)
            continue;
        const std::vector<std::size_t> blobs =
            r.blobs.size() == r.plate.size() || row.columns.empty() ? r.blobs : glyphsUnder(row, r.plate);
        if (blobs.size() != r.plate.size())
            continue;
        for (std::size_t i = 0; i < r.plate.size(); ++i)
            if (r.plate[i] == 'H' && blobs[i] < glyphs.size() &&
                std::abs(innerInkLean(glyphs[blobs[i]])) > lean) {
                r.score *= trust;
                r.confidence *= trust;
                break;
            }
    }
}

// The glyph classifier's vote: its best reading, unless the row's group gap
// contradicts it; then its best reading that meets at the gap, if any (the
// formats bend its search as they bend the reader's readings). A reading of
// an evenly spaced format is not bent: the classifier saw a letter amid the
// digits, so its next reading of another format is a guess at the other
// characters too; the gap overrules it instead (see columnReadings).
std::vector<ScoredReading> voteOf(std::vector<ScoredReading> choices, const std::vector<cv::Rect> &boxes,
                                  const PlatePatterns &patterns, const ReadingPolicy &policy)
{
    if (choices.empty())
        return choices;
    const auto fit = [&](const ScoredReading &r) {
        return groupFit(r.plate, r.blobs.size(), groupGap(boxes, r.blobs, policy), patterns);
    };
    const PlatePatterns::Pattern *format = patterns.patternOf(choices.front().plate);
    auto vote = choices.begin();
    if ((!format || !format->even) && fit(*vote) == GroupFit::Contradicts) {
        const auto agreeing = std::find_if(choices.begin(), choices.end(), [&](const ScoredReading &r) {
            return fit(r) == GroupFit::Agrees;
        });
        if (agreeing != choices.end())
            vote = agreeing;
    }
    return {std::move(*vote)};
}

// The best reading and the blobs it reads: their boxes and likeness to
// characters.
RowEvidence evidenceOf(const ScoredReading &reading, const SegmentedPlate &segmented,
                       const std::vector<float> &nearest, const PlatePatterns &patterns)
{
    RowEvidence evidence;
    evidence.characters = reading.plate.size();
    evidence.confidence = std::clamp(reading.confidence, 0.0, 100.0);
    evidence.fitsPattern = !reading.region.empty();
    evidence.fitsFormat = patterns.fitsFormat(reading.plate);
    for (const std::size_t blob : reading.blobs) {
        evidence.boxes.push_back(segmented.glyphBoxes[blob]);
        evidence.glyphDistance += nearest[blob];
    }
    if (!reading.blobs.empty())
        evidence.glyphDistance /= static_cast<double>(reading.blobs.size());
    return evidence;
}

// The blobs the classifier took for characters stand for the row's
// characters: the verifier measures the row's shape on them (all of them
// without a reading).
std::vector<std::size_t> characterBlobs(const ClassifiedRow &row)
{
    std::vector<std::size_t> blobs;
    if (!row.glyphReadings.empty())
        blobs = row.glyphReadings.front().blobs;
    for (std::size_t i = 0; blobs.empty() && i < row.segmented.glyphs.size(); ++i)
        blobs.push_back(i);
    return blobs;
}

// Whether plate is the classifier's reading with one narrow character (a
// 1 or an I) more.
bool lostNarrow(const std::string &plate, const std::string &vote)
{
    if (vote.empty() || plate.size() != vote.size() + 1 || !RowDecoder::oneEditApart(plate, vote))
        return false;
    std::size_t i = 0;
    while (i < vote.size() && vote[i] == plate[i])
        ++i;
    return plate[i] == '1' || plate[i] == 'I';
}

// The reader's own likeliest reading, whatever its format; not empty.
const RowReading &likeliest(const std::vector<RowReading> &learned)
{
    return *std::max_element(learned.begin(), learned.end(), [](const RowReading &a, const RowReading &b) {
        return a.probability < b.probability;
    });
}

// The formats and the vote settle look-alikes the reader is unsure of, but
// a reading other than the reader's likeliest is no surer than the reader's
// odds between the two (0 to 100) where it has a character more or less,
// or where the reader is sure of its own: a neighbour's plate is not
// trusted once bent into a home format.
double readerOdds(const RowReading &reading, const RowReading &readerBest, double sure)
{
    if (reading.plate == readerBest.plate ||
        (reading.plate.size() == readerBest.plate.size() && readerBest.probability < sure))
        return 100.0;
    const double both = reading.probability + readerBest.probability;
    return both > 0 ? 100.0 * reading.probability / both : 0.0;
}

} // namespace

RowScorer::Weighing RowScorer::weigh(const std::vector<RowReading> &learned, const RowDecoder &decoder,
                                     double evidence, const std::vector<double> &shares,
                                     const std::function<bool(const std::string &)> &voted) const
{
    // The formats are a prior over readings: a reading's confidence is its
    // probability given the reader, the classifier's vote and that prior,
    // the probability the readings not found carry weighed as off-format.
    Weighing w;
    double found = 0;
    for (std::size_t i = 0; i < learned.size(); ++i) {
        const RowReading &r = learned[i];
        const double p = (voted(r.plate) ? m_config.reading.voteWeight : 1.0) * r.probability / evidence;
        w.scores.push_back(p * decoder.weightOf(r, m_patterns) * shares[i]);
        found += p;
        w.total += w.scores.back();
    }
    w.total += std::max(0.0, 1.0 - found) * m_config.reading.offFormatWeight;
    return w;
}

double RowScorer::votedProbability(std::vector<RowReading> &learned, const std::string &second,
                                   const std::vector<cv::Mat> &views) const
{
    auto it =
        std::find_if(learned.begin(), learned.end(), [&](const RowReading &r) { return r.plate == second; });
    if (it == learned.end()) {
        learned.push_back(
            {second, RowDecoder::probabilityOf(views, second), 0.0, m_patterns.patternOf(second)});
        it = learned.end() - 1;
    }
    // The reader may have taken a mark between the groups (a seal, an
    // emblem) for a character, or missed a character, where the
    // classifier, which sees each blob's shape, did not.
    it->probability = std::max(it->probability, m_config.reading.oneEditSupport *
                                                    RowDecoder::oneEditAway(learned, second, m_patterns));
    return it->probability;
}

RowScorer::ColumnReadings RowScorer::columnReadings(const ClassifiedRow &row) const
{
    ColumnReadings out;
    std::vector<ScoredReading> &readings = out.readings;
    double &plateness = out.plateness;
    const RowDecoder decoder(m_config.reading);
    std::vector<cv::Mat> views{row.columns};
    if (!row.wideColumns.empty())
        views.push_back(row.wideColumns);
    std::vector<RowReading> learned = decoder.decode(views, m_patterns);
    plateness = 0;
    for (const RowReading &r : learned)
        if (static_cast<int>(r.plate.size()) >= m_config.minPlateCharacters)
            plateness += r.probability;
    plateness = std::min(plateness, 1.0);

    // The glyph classifier reads the row a second, independent way. Its
    // reading is evidence for that reading: the row reader's probabilities
    // are updated by the likelihood ratio the classifier's vote carries.
    const std::vector<ScoredReading> &glyphs = row.glyphReadings;
    const std::string second = glyphs.empty() ? std::string() : glyphs.front().plate;
    const std::vector<std::size_t> blobs = characterBlobs(row);
    double voted = second.empty() ? 0.0 : votedProbability(learned, second, views);
    const std::vector<double> shares =
        groupShares(learned, learned.empty() ? std::string() : likeliest(learned).plate, row.columns,
                    row.segmented.glyphBoxes, blobs, m_patterns, m_config.reading);
    // Where the row's group gap contradicts the classifier's reading, the
    // classifier has no vote.
    const auto ballot =
        std::find_if(learned.begin(), learned.end(), [&](const RowReading &r) { return r.plate == second; });
    const bool overruled = ballot != learned.end() && shares[std::size_t(ballot - learned.begin())] < 1.0;
    if (overruled)
        voted = 0;
    const double evidence = 1 + (m_config.reading.voteWeight - 1) * voted;
    // The classifier reads the blobs the segmenter found. Where it lost a
    // narrow 1 or I (beside a dash or a wide neighbour), its reading backs
    // the reader's reading with that character just as well: a neighbour's
    // plate is not cut to a home format's length by the lost stroke. It
    // backs no reading with any other character more.
    const Weighing weighed = weigh(learned, decoder, evidence, shares, [&](const std::string &plate) {
        return !overruled && (plate == second || lostNarrow(plate, second));
    });
    if (learned.empty())
        return out;
    const RowReading &readerBest = likeliest(learned);
    for (std::size_t i = 0; i < learned.size(); ++i) {
        const RowReading &r = learned[i];
        const double odds = readerOdds(r, readerBest, m_config.reading.readerSure);
        const double confidence = std::min(weighed.confidence(i), odds);
        // The formats settle look-alikes, not how many characters there are
        // where the reader's own reading fits a format already.
        const bool otherLength =
            r.plate.size() != readerBest.plate.size() && m_patterns.fitsFormat(readerBest.plate);
        readings.push_back({r.plate, weighed.scores[i] * (otherLength ? odds / 100.0 : 1.0), confidence,
                            r.pattern ? r.pattern->region : std::string(), blobs});
    }
    sortBestFirst(readings);
    if (readings.size() > static_cast<std::size_t>(m_topN))
        readings.resize(static_cast<std::size_t>(m_topN));
    return out;
}

std::vector<ScoredReading> RowScorer::glyphReadings(const ClassifiedRow &row) const
{
    // Blobs shorter than the others, unlike any character or outside the
    // row the detector found are doubtful ("odd").
    const std::size_t n = row.scores.size();
    std::vector<double> heights;
    for (const cv::Rect &box : row.segmented.glyphBoxes)
        heights.push_back(box.height);
    const double typical = median(heights);
    std::vector<bool> odd(n);
    for (std::size_t i = 0; i < n; ++i)
        odd[i] = heights[i] < m_config.reading.oddHeight * typical ||
                 row.nearest[i] > m_config.reading.unlikeGlyph || !row.segmented.detected[i];
    // With the row reader, only the classifier's vote counts: it ranks the
    // row and backs the reader's reading.
    constexpr int kVoteChoices = 4;
    if (m_reader.isLoaded())
        return voteOf(
            mergeReadings(readRowVariants(row.scores, odd, m_patterns, kVoteChoices, m_config.reading),
                          kVoteChoices, m_config.reading),
            row.segmented.glyphBoxes, m_patterns, m_config.reading);
    return mergeReadings(readRowVariants(row.scores, odd, m_patterns, std::max(m_topN, 10), m_config.reading),
                         m_topN, m_config.reading);
}

PlateResult RowScorer::plateOf(const std::vector<ScoredReading> &readings, const SegmentedPlate &segmented,
                               const cv::Point &offset) const
{
    PlateResult plate;
    // A format of "?" only vouches for nothing but the length: a reading
    // that fits no other keeps its region but does not match a template.
    const FormatPrior formats(m_patterns, m_config.reading);
    for (const ScoredReading &r : readings) {
        const bool matches = formats.matchesTemplate(r.plate, r.region, m_config.reading.looseFormatMatches);
        plate.candidates.push_back({r.plate, std::clamp(r.confidence, 0.0, 100.0), matches, r.region});
    }
    const ScoredReading &best = readings.front();
    plate.region = best.region.empty() ? m_defaultRegion : best.region;
    plate.regionConfidence = best.region.empty() ? 0.0 : std::clamp(best.confidence, 0.0, 100.0);
    plate.requestedTopN = m_topN;
    for (std::size_t i = 0; i < 4; ++i) {
        plate.corners[i].x = static_cast<int>(std::lround(segmented.corners[i].x + offset.x));
        plate.corners[i].y = static_cast<int>(std::lround(segmented.corners[i].y + offset.y));
    }
    return plate;
}

std::optional<RowVerdict> RowScorer::verdictOf(const ClassifiedRow &row, const cv::Rect &area) const
{
    const bool learned = !row.columns.empty();
    ColumnReadings read;
    if (learned)
        read = columnReadings(row);
    std::vector<ScoredReading> readings = writtenReadings(
        learned ? std::move(read.readings) : row.glyphReadings, FormatPrior(m_patterns, m_config.reading));
    doubtOneKind(readings, m_patterns, m_config.reading.oneKindTrust);
    doubtBarLetters(readings, m_patterns, m_config.reading.barLetterTrust);
    doubtLeaningH(readings, row, m_config.reading.leaningHLean, m_config.reading.leaningHTrust);
    sortBestFirst(readings);
    if (readings.empty())
        return std::nullopt;

    RowVerdict verdict;
    verdict.plate = plateOf(readings, row.segmented, area.tl());
    const ScoredReading &best = readings.front();
    // Rows of blobs that look little like characters (texture, grilles,
    // text) rank below real plates.
    double unlike = 0;
    for (const float d : row.nearest)
        unlike += d;
    unlike /= static_cast<double>(row.nearest.size());
    verdict.evidence = evidenceOf(best, row.segmented, row.nearest, m_patterns);
    // The learned reader says how likely the row holds a plate's reading at
    // all: that, and a plate format, make the row plate-like.
    if (learned)
        verdict.evidence.confidence = std::max(100.0 * read.plateness, best.confidence);
    verdict.evidence.readWhole = learned;
    const ReadingPolicy &policy = m_config.reading;
    // A row is as plate-like as the reader finds a plate's reading in it,
    // and the more so the surer its best reading: a sign's text is read as
    // several loose readings, a plate as one. A reading the reader is sure
    // of ranks as a plate whether or not it fits a format (vanity plates,
    // formats not listed).
    const bool doubtedOffFormat = best.region.empty() && best.confidence < 100.0 * policy.readerSure;
    const double sureness = 1.0 - policy.sureRank + policy.sureRank * best.confidence / 100.0;
    const double likeness =
        learned ? read.plateness * (doubtedOffFormat ? policy.offFormatRank : 1.0) * sureness : best.score;
    verdict.rank = likeness - policy.unlikeWeight * unlike - (row.light ? policy.lightRowPenalty : 0.0) -
                   (cutByEdge(row.segmented.row, area.size(), policy.edgeRoom) ? policy.cutRank : 0.0);
    // Text laid over the picture (a photographer's mark, a camera's caption)
    // may fit a format, but it is not on a plate: it is never reported
    // (judgeRow), and it ranks below every plate, so that it does not take
    // a plate's turn with the reader.
    if (row.overlaid) {
        verdict.evidence.overlaid = true;
        verdict.rank -= policy.overlaidRank;
    }
    return verdict;
}

} // namespace alpr
