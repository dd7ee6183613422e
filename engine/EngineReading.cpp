// The learned reader's passes over the candidate rows: reading them,
// narrowing them to their characters, and reading parts and followed-on
// cuts again (Engine's own members, kept apart from the picture's path).

#include "Engine.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace alpr
{
namespace
{

// The part of a row (0 its start, 1 its end) that the glyph classifier's
// best reading is made of, when it is at most policy.narrowRow of the row.
std::optional<std::pair<double, double>> classifierPart(const ClassifiedRow &row, const ReadingPolicy &policy)
{
    // The best glyph reading's blobs are indexes into glyphBoxes; a row without boxes, without
    // readings, or whose best reading has fewer than narrowMinCharacters blobs gives none.
    const std::vector<cv::Rect> &boxes = row.segmented.glyphBoxes;
    if (row.glyphReadings.empty() || boxes.empty())
        return std::nullopt;
    const std::vector<std::size_t> &blobs = row.glyphReadings.front().blobs;
    if (blobs.size() < static_cast<std::size_t>(policy.narrowMinCharacters))
        return std::nullopt;
    // all is the union of every glyph box and part the union of the reading's boxes, placed as
    // fractions of all's width. Example: all spans x 100 to 300 and part 150 to 250, giving 0.25
    // to 0.75, which is returned only when narrowRow is at least 0.5. The max with 1 keeps a
    // zero-width row from dividing by zero.
    cv::Rect all = boxes.front(), part = boxes[blobs.front()];
    for (const cv::Rect &b : boxes)
        all |= b;
    for (const std::size_t b : blobs)
        part |= boxes[b];
    const double length = std::max(1, all.width);
    const double from = (part.x - all.x) / length, to = (part.br().x - all.x) / length;
    if (to - from > policy.narrowRow)
        return std::nullopt;
    return std::pair(from, to);
}

// Whether the followed-on row's best reading is the row's own with the
// characters its cut lost, and fits a format.
bool readsOn(const ClassifiedRow &followed, const ClassifiedRow &row)
{
    // The followed-on reading must have a region, be strictly longer than the row's best reading,
    // and contain it: "AB1234" over "AB123" qualifies, while an equal string does not.
    const std::vector<CandidateReading> &longer = followed.verdict.plate.candidates;
    const std::vector<CandidateReading> &shorter = row.verdict.plate.candidates;
    if (longer.empty() || shorter.empty() || longer.front().region.empty())
        return false;
    const std::string &whole = longer.front().plate, &part = shorter.front().plate;
    return whole.size() > part.size() && whole.find(part) != std::string::npos;
}

} // namespace

void Engine::readColumns(std::span<ClassifiedRow> rows, const cv::Mat &grey, const cv::Mat &inverted,
                         bool wide) const
{
    // A row whose crop fails keeps the columns it had, since only non-empty results are assigned.
    std::vector<cv::Mat> columns = columnsOf(rows, grey, inverted, wide);
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (!columns[i].empty())
            (wide ? rows[i].wideColumns : rows[i].columns) = std::move(columns[i]);
}

std::vector<cv::Mat> Engine::columnsOf(std::span<const ClassifiedRow> rows, const cv::Mat &grey,
                                       const cv::Mat &inverted, bool wide) const
{
    // Light rows are cut from the inverted picture. Only rows that cut go into the batch, and cut
    // maps each batch position back to its row. Rows beyond what the reader returns stay empty.
    std::vector<cv::Mat> out(rows.size());
    std::vector<cv::Mat> crops;
    std::vector<std::size_t> cut;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        cv::Mat crop = RowReader::cutRow(rows[i].light ? inverted : grey, rows[i].segmented.row,
                                         wide ? RowReader::kWide : RowReader::kTaught);
        if (!crop.empty()) {
            crops.push_back(crop);
            cut.push_back(i);
        }
    }
    if (crops.empty())
        return out;
    const std::vector<cv::Mat> columns = m_rowReader.read(crops);
    for (std::size_t k = 0; k < columns.size() && k < cut.size(); ++k)
        out[cut[k]] = columns[k];
    return out;
}

void Engine::readLearnedRows(std::vector<ClassifiedRow> &rows, const cv::Mat &grey, const cv::Mat &inverted,
                             const cv::Rect &area) const
{
    // The learned reader reads the rows the glyph classifier ranks as most
    // plate-like, and only those are reported.
    std::stable_sort(rows.begin(), rows.end(), ranksHigher);
    // The stable sort keeps input order among equal ranks before the list is cut to readerRows.
    rows.resize(std::min<std::size_t>(rows.size(), static_cast<std::size_t>(m_config.reading.readerRows)));
    // The first firstReaderRows rows are read before the rest. bestRank is the top row's rank from
    // before this reading.
    const std::size_t first = std::min(rows.size(), m_config.reading.firstReaderRows);
    std::vector<ClassifiedRow> later(
        std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(first)),
        std::make_move_iterator(rows.end()));
    rows.resize(first);
    const double bestRank = rows.empty() ? 0.0 : rows.front().verdict.rank;
    readLearned(rows, grey, inverted, area);
    // Once the first rows hold a clear plate, a later row is dropped unread if it ranks more than
    // alikeRank below bestRank: with bestRank 10 and alikeRank 2, rows under 8 go.
    if (anyClearPlate(rows))
        std::erase_if(later, [&](const ClassifiedRow &row) {
            return row.verdict.rank < bestRank - m_config.reading.alikeRank;
        });
    readLearned(later, grey, inverted, area);
    rows.insert(rows.end(), std::make_move_iterator(later.begin()), std::make_move_iterator(later.end()));
    readFollowedOn(rows, grey, inverted, area);
    rereadParts(rows, grey, inverted, area);
    // The likeliest plate is read a second time, in the wide framing.
    std::stable_sort(rows.begin(), rows.end(), ranksHigher);
    // The wide framing is read only when readerWideView is set, for up to wideRows of the
    // re-sorted best rows. A row the scorer then gives no verdict keeps its earlier one.
    const std::size_t wide =
        m_config.reading.readerWideView ? std::min<std::size_t>(rows.size(), m_config.reading.wideRows) : 0;
    readColumns(std::span(rows).first(wide), grey, inverted, true);
    for (std::size_t i = 0; i < wide; ++i)
        rescore(rows[i], area);
}

void Engine::readLearned(std::vector<ClassifiedRow> &rows, const cv::Mat &grey, const cv::Mat &inverted,
                         const cv::Rect &area) const
{
    // Narrowing repeats up to narrowPasses times and stops at the first pass where no row
    // narrowed. Rows with no columns or no verdict are then erased, so the list may end up empty.
    readColumns(rows, grey, inverted, false);
    for (int pass = 0; pass < m_config.reading.narrowPasses; ++pass)
        if (!narrowRows(rows, grey, inverted))
            break;
    std::erase_if(rows, [&](ClassifiedRow &row) { return row.columns.empty() || !rescore(row, area); });
}

void Engine::readFollowedOn(std::vector<ClassifiedRow> &rows, const cv::Mat &grey, const cv::Mat &inverted,
                            const cv::Rect &area) const
{
    // The followed-on cuts are moved out and cleared from their rows. of records each cut's owner,
    // and readsOn lets a cut replace its row even when it ranks lower.
    std::vector<ClassifiedRow> followed;
    std::vector<std::size_t> of;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        for (ClassifiedRow &row : rows[i].followedOn) {
            followed.push_back(std::move(row));
            of.push_back(i);
        }
        rows[i].followedOn.clear();
    }
    readInstead(rows, followed, of, grey, inverted, area, readsOn);
}

void Engine::readInstead(std::vector<ClassifiedRow> &rows, std::vector<ClassifiedRow> &others,
                         const std::vector<std::size_t> &of, const cv::Mat &grey, const cv::Mat &inverted,
                         const cv::Rect &area,
                         bool (*alsoKeeps)(const ClassifiedRow &, const ClassifiedRow &)) const
{
    // others[k] is scored only when it has columns. It is compared with its row's current
    // occupant, which may already be an earlier replacement. A tie keeps the occupant.
    readColumns(others, grey, inverted, false);
    for (std::size_t k = 0; k < others.size(); ++k)
        if (!others[k].columns.empty() && rescore(others[k], area) &&
            (others[k].verdict.rank > rows[of[k]].verdict.rank ||
             (alsoKeeps && alsoKeeps(others[k], rows[of[k]]))))
            rows[of[k]] = std::move(others[k]);
}

bool Engine::rescore(ClassifiedRow &row, const cv::Rect &area) const
{
    // The row's verdict is replaced only when the scorer gives one, so a failed rescore leaves the
    // old verdict in place.
    std::optional<RowVerdict> verdict = m_scorer.verdictOf(row, area);
    if (!verdict)
        return false;
    row.verdict = std::move(*verdict);
    return true;
}

ClassifiedRow Engine::withGlyphs(ClassifiedRow row, const std::vector<std::size_t> &kept) const
{
    // scores and nearest hold one entry per glyph. The kept indexes pick from them in order, and
    // the glyph readings are recomputed from the kept glyphs alone.
    std::vector<ClassScores> scores;
    std::vector<float> nearest;
    for (const std::size_t i : kept) {
        scores.push_back(row.scores[i]);
        nearest.push_back(row.nearest[i]);
    }
    row.scores = std::move(scores);
    row.nearest = std::move(nearest);
    row.glyphReadings = m_scorer.glyphReadings(row);
    row.columns.release(); // the old row's: a row the reader cannot cut again is not read
    row.wideColumns.release();
    return row;
}

void Engine::rereadParts(std::vector<ClassifiedRow> &rows, const cv::Mat &grey, const cv::Mat &inverted,
                         const cv::Rect &area) const
{
    // A picture with a clear plate is settled: its other rows are junk or
    // plates of their own.
    if (anyClearPlate(rows))
        return;
    // Rows counted as clear here need a best reading with confidence of at least rereadBelow and
    // with a region. Each other row gives up to two parts.
    std::vector<ClassifiedRow> parts;
    std::vector<std::size_t> partOf;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const ClassifiedRow &row = rows[r];
        const std::vector<CandidateReading> &candidates = row.verdict.plate.candidates;
        const bool clear = !candidates.empty() &&
                           candidates.front().confidence >= m_config.reading.rereadBelow &&
                           !candidates.front().region.empty();
        if (clear)
            continue;
        // The part the classifier reads, and the row without odd ends (what
        // the reader may stumble on); the best-ranked reading stays.
        const auto oddEnds = PlateSegmenter::withoutOddEnds(
            row.segmented, m_config.reading.oddWidth, m_config.reading.oddHeight,
            static_cast<std::size_t>(m_config.reading.narrowMinCharacters));
        // Each part narrows its own copy of the row, so the second part starts from the whole row
        // again. A part that keeps no glyph is skipped.
        for (const auto &part : {classifierPart(row, m_config.reading), oddEnds}) {
            if (!part)
                continue;
            ClassifiedRow reread = row;
            const std::vector<std::size_t> kept =
                PlateSegmenter::narrow(reread.segmented, part->first, part->second);
            if (kept.empty())
                continue;
            parts.push_back(withGlyphs(std::move(reread), kept));
            partOf.push_back(r);
        }
    }
    // Without alsoKeeps, a part replaces its row only when it ranks strictly higher.
    readInstead(rows, parts, partOf, grey, inverted, area);
}

bool Engine::narrowRows(std::vector<ClassifiedRow> &rows, const cv::Mat &grey, const cv::Mat &inverted) const
{
    // The reader's character span counts only when it covers at most narrowRow of the row. Rows
    // without columns, or with too wide a span, pass on unchanged.
    std::vector<ClassifiedRow> narrowed, others;
    for (ClassifiedRow &row : rows) {
        const auto span = row.columns.empty()
                              ? std::nullopt
                              : RowReader::characterSpan(row.columns, row.segmented.row, RowReader::kTaught,
                                                         m_config.reading.narrowMinCharacters);
        const std::vector<std::size_t> kept =
            span && span->second - span->first <= m_config.reading.narrowRow
                ? PlateSegmenter::narrow(row.segmented, span->first, span->second)
                : std::vector<std::size_t>();
        if (kept.empty()) {
            others.push_back(std::move(row));
            continue;
        }
        // The narrowed row has lost its old columns. If it then cannot be cut, it stays without
        // columns, and readLearned erases it.
        narrowed.push_back(withGlyphs(std::move(row), kept));
    }
    readColumns(narrowed, grey, inverted, false);
    const bool any = !narrowed.empty();
    // The order changes, with narrowed rows first and then the others. The true result when any
    // row narrowed lets readLearned run another pass over the rows.
    rows = std::move(narrowed);
    rows.insert(rows.end(), std::make_move_iterator(others.begin()), std::make_move_iterator(others.end()));
    return any;
}

} // namespace alpr
