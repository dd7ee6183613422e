#include "Engine.h"

#include "RowDecoder.h"
#include "TextLineReader.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <utility>

namespace alpr
{
namespace
{

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Weight of Tesseract's vote against the glyph classifier's.
constexpr float kLineReaderWeight = 0.4f;
// How many of the best-ranked rows Tesseract reads.
constexpr std::size_t kVotedRows = 1;
constexpr double kOddHeight = 0.9; // of the row's typical height
// Rows read from the inverted picture (light characters on a dark plate).
constexpr int kLightCharacterRows = 2;
// Most plates carry dark characters: light rows must read clearly better.
constexpr double kLightRowPenalty = 0.5;
// Squared feature distance beyond which a blob is unlike any character.
constexpr float kUnlikeGlyph = 0.5f;
constexpr double kUnlikeWeight = 2.0;
// How far a reading one character longer or shorter than the classifier's
// supports the classifier's: the row reader adds or drops a character now
// and then.
constexpr double kOneEditSupport = 0.3;
// Rows read a second time, in the wide framing: the likeliest plates.
constexpr std::size_t kWideRows = 1;
// Rows the learned reader reads first. Once one of them reads as a clear
// plate, those ranked below are read only when they rank within kAlikeRank
// of the best: another plate is as plate-like as the first, junk far less.
constexpr std::size_t kFirstReaderRows = 2;
constexpr double kAlikeRank = 0.5;
// A row whose characters reach to within kEdgeRoom character heights (half
// a character) of the picture's edge may have lost one there: it ranks
// below a whole plate that reads as clearly.
constexpr float kEdgeRoom = 0.3f;
constexpr double kCutRank = 0.2;
// A learned reading that fits no plate format ranks as a less likely plate.
constexpr double kOffFormatRank = 0.3;
// A row is narrowed to the characters the reader sees in it when they take
// at most this share of it: a frame, the car's body or a bumper was taken
// into the row, and squeezes the characters the reader sees.
constexpr double kNarrowRow = 0.85;
// A row whose best reading fits no format, or fits one with less confidence
// than this, is read again on the part where the classifier read characters.
constexpr double kRereadBelow = 50;
// Share of readings of one kind (letters or digits only) fitting no format
// that are plates.
constexpr double kOneKindTrust = 0.4;
// Fewest characters the reader must see in a row to narrow it to them.
constexpr int kNarrowMinCharacters = 3;
// A narrowed row read again may show more to leave out: a frame's edge
// and the body beyond it.
constexpr int kNarrowPasses = 2;

double iou(const cv::Rect2f &a, const cv::Rect2f &b)
{
    const double inter = (a & b).area();
    const double uni = a.area() + b.area() - inter;
    return uni > 0 ? inter / uni : 0.0;
}

// Whether the characters' row reaches to within half a character of the
// picture's edge, where a character may be cut off.
bool cutByEdge(const std::array<cv::Point2f, 4> &row, const cv::Size &size)
{
    const cv::Point2f across = row[3] - row[0];
    const float room = kEdgeRoom * std::hypot(across.x, across.y);
    return std::any_of(row.begin(), row.end(), [&](const cv::Point2f &p) {
        return p.x < room || p.y < 0 || p.x > static_cast<float>(size.width) - room ||
               p.y > static_cast<float>(size.height);
    });
}

cv::Rect2f outline(const PlateResult &p)
{
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (const Point &c : p.corners) {
        x0 = std::min(x0, static_cast<float>(c.x));
        y0 = std::min(y0, static_cast<float>(c.y));
        x1 = std::max(x1, static_cast<float>(c.x));
        y1 = std::max(y1, static_cast<float>(c.y));
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

// Readings that differ only in characters the country's plates do not tell
// apart (the letter O and the digit 0, say) are one plate: it is given as
// written there, with their confidences added up (in the order first seen:
// doubtOneKind ranks them again).
std::vector<ScoredReading> writtenReadings(std::vector<ScoredReading> readings, const PlatePatterns &patterns)
{
    std::vector<ScoredReading> out;
    for (ScoredReading &r : readings) {
        const std::string written = patterns.written(r.plate);
        if (written != r.plate) {
            const PlatePatterns::Pattern *pattern = patterns.patternOf(written);
            r.plate = written;
            r.region = pattern ? pattern->region : std::string();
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

// The part of a row (0 its start, 1 its end) that the glyph classifier's
// best reading is made of, when it is at most kNarrowRow of the row.
std::optional<std::pair<double, double>> classifierPart(const ClassifiedRow &row)
{
    const std::vector<cv::Rect> &boxes = row.segmented.glyphBoxes;
    if (row.glyphReadings.empty() || boxes.empty())
        return std::nullopt;
    const std::vector<std::size_t> &blobs = row.glyphReadings.front().blobs;
    if (blobs.size() < static_cast<std::size_t>(kNarrowMinCharacters))
        return std::nullopt;
    cv::Rect all = boxes.front(), part = boxes[blobs.front()];
    for (const cv::Rect &b : boxes)
        all |= b;
    for (const std::size_t b : blobs)
        part |= boxes[b];
    const double length = std::max(1, all.width);
    const double from = (part.x - all.x) / length, to = (part.br().x - all.x) / length;
    if (to - from > kNarrowRow)
        return std::nullopt;
    return std::pair(from, to);
}

// A reading of letters only or digits only that fits no format is as often
// a word or a number printed near the plate (a dealer's name, a telephone
// number) as a plate: it is that much less likely right.
std::vector<ScoredReading> doubtOneKind(std::vector<ScoredReading> readings, const PlatePatterns &patterns)
{
    const auto isDigit = [](char c) {
        return c >= '0' && c <= '9';
    };
    for (ScoredReading &r : readings) {
        const bool digits = std::all_of(r.plate.begin(), r.plate.end(), isDigit);
        const bool letters = std::none_of(r.plate.begin(), r.plate.end(), isDigit);
        if ((digits || letters) && !patterns.fitsFormat(r.plate)) {
            r.score *= kOneKindTrust;
            r.confidence *= kOneKindTrust;
        }
    }
    std::stable_sort(readings.begin(), readings.end(),
                     [](const ScoredReading &a, const ScoredReading &b) { return a.score > b.score; });
    return readings;
}

// Negative corners are clamped to the picture, the far edges clipped.
RegionOfInterest clipRegion(RegionOfInterest region, const cv::Mat &picture)
{
    region.x = std::clamp(region.x, 0, picture.cols);
    region.y = std::clamp(region.y, 0, picture.rows);
    region.width = std::clamp(region.width, 0, picture.cols - region.x);
    region.height = std::clamp(region.height, 0, picture.rows - region.y);
    return region;
}

// The area's grey pixels: the caller's own when the picture is grey.
cv::Mat greyArea(const cv::Mat &picture, const cv::Rect &area)
{
    cv::Mat grey;
    if (picture.channels() == 1)
        grey = picture(area);
    else
        cv::cvtColor(picture(area), grey, picture.channels() == 4 ? cv::COLOR_BGRA2GRAY : cv::COLOR_BGR2GRAY);
    return grey;
}

bool ranksHigher(const ClassifiedRow &a, const ClassifiedRow &b)
{
    return a.rank > b.rank;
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

} // namespace

Engine::Engine(const std::string &country, const std::string &configFile, const std::string &runtimeDir)
    : m_runtimeDir(runtimeDir)
{
    if (auto config = EngineConfig::load(configFile)) {
        m_config = *config;
        m_configLoaded = true;
    }
    m_dataLoaded = !runtimeDir.empty() && m_classifier.load(runtimeDir + "/ocr/glyphs.bin");
    if (m_dataLoaded && !m_config.readerModel.empty())
        m_dataLoaded = m_rowReader.load(runtimeDir + "/" + m_config.readerModel);
    m_countryLoaded = m_patterns.load(runtimeDir, country);
    // Tesseract votes on the glyph classifier's readings only.
    if (m_configLoaded && m_dataLoaded && m_config.ocrSecondReader && !m_rowReader.isLoaded()) {
        auto reader = std::make_unique<TextLineReader>();
        if (reader->load(m_config.tessdataDir))
            m_lineReader = std::move(reader);
    }
}

Engine::~Engine() = default;

void Engine::setCountry(const std::string &country)
{
    m_countryLoaded = m_patterns.load(m_runtimeDir, country);
}

void Engine::setMask(const unsigned char *pixels, int bytesPerPixel, int width, int height)
{
    m_mask.release();
    if (!pixels || width <= 0 || height <= 0 || bytesPerPixel <= 0 || bytesPerPixel > 4)
        return;
    cv::Mat mask(height, width, CV_8U);
    for (int y = 0; y < height; ++y) {
        const unsigned char *row = pixels + static_cast<std::size_t>(y) * width * bytesPerPixel;
        uchar *out = mask.ptr<uchar>(y);
        for (int x = 0; x < width; ++x) {
            int sum = 0;
            const int channels = std::min(bytesPerPixel, 3);
            for (int c = 0; c < channels; ++c)
                sum += row[x * bytesPerPixel + c];
            out[x] = sum / channels >= 128 ? 255 : 0;
        }
    }
    m_mask = mask;
}

Response Engine::recognize(const cv::Mat &picture, RegionOfInterest region) const
{
    const auto start = Clock::now();
    Response response;
    response.epochTimeMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
    response.imgWidth = picture.cols;
    response.imgHeight = picture.rows;
    region = clipRegion(region, picture);
    response.regions.push_back(region);
    if (region.width == 0 || region.height == 0 || !isLoaded()) {
        response.processingTimeMs = millisecondsSince(start);
        return response;
    }

    const cv::Rect area(region.x, region.y, region.width, region.height);
    std::vector<ClassifiedRow> rows = readCandidateRows(picture.size(), area, greyArea(picture, area));
    std::stable_sort(rows.begin(), rows.end(), ranksHigher);
    if (m_lineReader)
        voteOnBestRows(rows, area);
    reportPlates(rows, response);
    response.processingTimeMs = millisecondsSince(start);
    return response;
}

std::vector<ClassifiedRow> Engine::readCandidateRows(const cv::Size &pictureSize, const cv::Rect &area,
                                                     const cv::Mat &grey) const
{
    const auto start = Clock::now();
    // Detection runs on a picture no larger than the configured size.
    // A portrait picture (a telephone held upright) is held to the same
    // size turned.
    const bool portrait = grey.rows > grey.cols;
    const int maxWidth = portrait ? m_config.maxDetectionHeight : m_config.maxDetectionWidth;
    const int maxHeight = portrait ? m_config.maxDetectionWidth : m_config.maxDetectionHeight;
    const double shrink = std::min(
        {1.0, static_cast<double>(maxWidth) / grey.cols, static_cast<double>(maxHeight) / grey.rows});
    cv::Mat small = grey;
    if (shrink < 1.0)
        cv::resize(grey, small, cv::Size(), shrink, shrink, cv::INTER_AREA);
    const cv::Mat mask = detectionMask(pictureSize, area, small.size());

    // Dark characters on a light plate first. Most plates carry them, and
    // the search for light characters on a dark plate costs as much again:
    // it runs only when no dark row reads as a clear plate.
    const RowSearch search{grey, small, mask, 1.0 / shrink, area};
    std::vector<ClassifiedRow> rows = readRows(search, cv::Mat(), false);
    if (!anyClearPlate(rows)) {
        cv::Mat inverted; // a new buffer: grey may be the caller's pixels
        cv::bitwise_not(grey, inverted);
        std::vector<ClassifiedRow> light = readRows(search, inverted, true);
        rows.insert(rows.end(), std::make_move_iterator(light.begin()), std::make_move_iterator(light.end()));
    }
    // Rows are read together: each is charged an equal share.
    for (ClassifiedRow &row : rows)
        row.plate.processingTimeMs = millisecondsSince(start) / static_cast<double>(rows.size());
    return rows;
}

std::vector<ClassifiedRow> Engine::readRows(const RowSearch &search, const cv::Mat &inverted,
                                            bool light) const
{
    const DetectedRows found = m_detector.detect(
        search.small, search.mask, light ? 0 : m_config.maxPlateCandidates, light ? kLightCharacterRows : 0);
    std::vector<ClassifiedRow> rows;
    for (const PlateCandidate &candidate : light ? found.light : found.dark) {
        auto row = prepareRow(light ? inverted : search.grey, candidate, search.toPicture);
        if (!row)
            continue;
        row->light = light;
        if (readRow(*row, search.area))
            rows.push_back(std::move(*row));
    }
    if (m_rowReader.isLoaded())
        readLearnedRows(rows, search.grey, inverted, search.area);
    return rows;
}

bool Engine::anyClearPlate(const std::vector<ClassifiedRow> &rows) const
{
    return std::any_of(rows.begin(), rows.end(), [&](const ClassifiedRow &row) {
        return judgeRow(row.evidence, m_config) == Plateness::Strong;
    });
}

cv::Mat Engine::detectionMask(const cv::Size &pictureSize, const cv::Rect &area, const cv::Size &size) const
{
    cv::Mat mask;
    if (!m_mask.empty()) {
        cv::Mat full;
        cv::resize(m_mask, full, pictureSize, 0, 0, cv::INTER_NEAREST);
        cv::resize(full(area), mask, size, 0, 0, cv::INTER_NEAREST);
    }
    return mask;
}

void Engine::voteOnBestRows(std::vector<ClassifiedRow> &rows, const cv::Rect &area) const
{
    for (std::size_t i = 0; i < std::min<std::size_t>(rows.size(), kVotedRows); ++i) {
        const auto voteStart = Clock::now();
        ClassifiedRow &row = rows[i];
        const auto votes = m_lineReader->read(row.segmented.glyphs);
        if (!votes)
            continue;
        for (std::size_t g = 0; g < row.scores.size(); ++g)
            for (std::size_t c = 0; c < row.scores[g].size(); ++c)
                row.scores[g][c] =
                    (1 - kLineReaderWeight) * row.scores[g][c] + kLineReaderWeight * (*votes)[g][c];
        const double earlier = row.plate.processingTimeMs;
        readRow(row, area);
        row.plate.processingTimeMs = earlier + millisecondsSince(voteStart);
    }
    std::stable_sort(rows.begin(), rows.end(), ranksHigher);
}

void Engine::reportPlates(std::vector<ClassifiedRow> &rows, Response &response) const
{
    std::vector<Plateness> verdicts;
    std::vector<cv::Rect2f> outlines;
    for (const ClassifiedRow &row : rows) {
        verdicts.push_back(judgeRow(row.evidence, m_config));
        outlines.push_back(outline(row.plate));
    }
    // Smaller text stacked on a plate-like row is that plate's caption.
    auto captioned = [&](std::size_t i) {
        for (std::size_t j = 0; j < rows.size(); ++j)
            if (j != i && verdicts[j] != Plateness::None &&
                isCaption(outlines[i], outlines[j], m_config.maxCaptionHeight))
                return true;
        return false;
    };
    // The best-ranked plate-like row is the first plate; any further one
    // needs strong evidence, as junk rows far outnumber second plates.
    std::vector<cv::Rect2f> kept;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (static_cast<int>(response.results.size()) >= m_config.maxPlatesPerPicture)
            break;
        if (verdicts[i] == Plateness::None || (!kept.empty() && verdicts[i] != Plateness::Strong) ||
            captioned(i))
            continue;
        if (std::any_of(kept.begin(), kept.end(),
                        [&](const cv::Rect2f &k) { return iou(k, outlines[i]) > 0.3; }))
            continue;
        kept.push_back(outlines[i]);
        rows[i].plate.plateIndex = static_cast<int>(response.results.size());
        response.results.push_back(std::move(rows[i].plate));
    }
}

std::optional<ClassifiedRow> Engine::prepareRow(const cv::Mat &grey, const PlateCandidate &candidate,
                                                double toPicture) const
{
    std::vector<cv::Rect> chars;
    for (const cv::Rect &r : candidate.chars)
        chars.emplace_back(static_cast<int>(r.x * toPicture), static_cast<int>(r.y * toPicture),
                           std::max(1, static_cast<int>(r.width * toPicture)),
                           std::max(1, static_cast<int>(r.height * toPicture)));
    auto segmented = m_segmenter.segment(grey, chars);
    if (!segmented || segmented->glyphs.size() < kMinPlateLength)
        return std::nullopt;
    ClassifiedRow row;
    row.segmented = std::move(*segmented);
    cv::Mat features;
    for (const cv::Mat &g : row.segmented.glyphs)
        features.push_back(glyphFeatures(g));
    row.scores = m_classifier.classify(features, &row.nearest);
    return row;
}

void Engine::readColumns(std::span<ClassifiedRow> rows, const cv::Mat &grey, const cv::Mat &inverted,
                         bool wide) const
{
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
        return;
    const std::vector<cv::Mat> columns = m_rowReader.read(crops);
    for (std::size_t k = 0; k < columns.size() && k < cut.size(); ++k)
        (wide ? rows[cut[k]].wideColumns : rows[cut[k]].columns) = columns[k];
}

void Engine::readLearnedRows(std::vector<ClassifiedRow> &rows, const cv::Mat &grey, const cv::Mat &inverted,
                             const cv::Rect &area) const
{
    // The learned reader reads the rows the glyph classifier ranks as most
    // plate-like, and only those are reported.
    std::stable_sort(rows.begin(), rows.end(), ranksHigher);
    rows.resize(std::min<std::size_t>(rows.size(), static_cast<std::size_t>(m_config.readerRows)));
    const std::size_t first = std::min(rows.size(), kFirstReaderRows);
    std::vector<ClassifiedRow> later(
        std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(first)),
        std::make_move_iterator(rows.end()));
    rows.resize(first);
    const double bestRank = rows.empty() ? 0.0 : rows.front().rank;
    readLearned(rows, grey, inverted, area);
    if (anyClearPlate(rows))
        std::erase_if(later, [&](const ClassifiedRow &row) { return row.rank < bestRank - kAlikeRank; });
    readLearned(later, grey, inverted, area);
    rows.insert(rows.end(), std::make_move_iterator(later.begin()), std::make_move_iterator(later.end()));
    rereadClassifierParts(rows, grey, inverted, area);
    // The likeliest plate is read a second time, in the wide framing.
    std::stable_sort(rows.begin(), rows.end(), ranksHigher);
    const std::size_t wide = m_config.readerWideView ? std::min<std::size_t>(rows.size(), kWideRows) : 0;
    readColumns(std::span(rows).first(wide), grey, inverted, true);
    for (std::size_t i = 0; i < wide; ++i)
        readRow(rows[i], area);
}

void Engine::readLearned(std::vector<ClassifiedRow> &rows, const cv::Mat &grey, const cv::Mat &inverted,
                         const cv::Rect &area) const
{
    readColumns(rows, grey, inverted, false);
    for (int pass = 0; pass < kNarrowPasses; ++pass)
        if (!narrowRows(rows, grey, inverted))
            break;
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [&](ClassifiedRow &row) { return row.columns.empty() || !readRow(row, area); }),
               rows.end());
}

void Engine::keepGlyphs(ClassifiedRow &row, const std::vector<std::size_t> &kept) const
{
    std::vector<ClassScores> scores;
    std::vector<float> nearest;
    for (const std::size_t i : kept) {
        scores.push_back(row.scores[i]);
        nearest.push_back(row.nearest[i]);
    }
    row.scores = std::move(scores);
    row.nearest = std::move(nearest);
    row.glyphReadings = glyphReadings(row);
    row.columns.release(); // the old row's: a row the reader cannot cut again is not read
    row.wideColumns.release();
}

void Engine::rereadClassifierParts(std::vector<ClassifiedRow> &rows, const cv::Mat &grey,
                                   const cv::Mat &inverted, const cv::Rect &area) const
{
    // A picture with a clear plate is settled: its other rows are junk or
    // plates of their own.
    if (anyClearPlate(rows))
        return;
    std::vector<ClassifiedRow> parts;
    std::vector<std::size_t> partOf;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const ClassifiedRow &row = rows[r];
        const bool clear = !row.plate.candidates.empty() &&
                           row.plate.candidates.front().confidence >= kRereadBelow &&
                           !row.plate.candidates.front().region.empty();
        const auto part = clear ? std::nullopt : classifierPart(row);
        if (!part)
            continue;
        ClassifiedRow reread = row;
        const std::vector<std::size_t> kept =
            PlateSegmenter::narrow(reread.segmented, part->first, part->second);
        if (kept.empty())
            continue;
        keepGlyphs(reread, kept);
        parts.push_back(std::move(reread));
        partOf.push_back(r);
    }
    readColumns(parts, grey, inverted, false);
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (!parts[i].columns.empty() && readRow(parts[i], area) && parts[i].rank > rows[partOf[i]].rank)
            rows[partOf[i]] = std::move(parts[i]);
}

bool Engine::narrowRows(std::vector<ClassifiedRow> &rows, const cv::Mat &grey, const cv::Mat &inverted) const
{
    std::vector<ClassifiedRow> narrowed, others;
    for (ClassifiedRow &row : rows) {
        const auto span = row.columns.empty()
                              ? std::nullopt
                              : RowReader::characterSpan(row.columns, row.segmented.row, RowReader::kTaught,
                                                         kNarrowMinCharacters);
        const std::vector<std::size_t> kept =
            span && span->second - span->first <= kNarrowRow
                ? PlateSegmenter::narrow(row.segmented, span->first, span->second)
                : std::vector<std::size_t>();
        if (kept.empty()) {
            others.push_back(std::move(row));
            continue;
        }
        keepGlyphs(row, kept);
        narrowed.push_back(std::move(row));
    }
    readColumns(narrowed, grey, inverted, false);
    const bool any = !narrowed.empty();
    rows = std::move(narrowed);
    rows.insert(rows.end(), std::make_move_iterator(others.begin()), std::make_move_iterator(others.end()));
    return any;
}

std::vector<ScoredReading> Engine::columnReadings(const ClassifiedRow &row, double &plateness) const
{
    std::vector<ScoredReading> readings;
    const RowDecoder decoder(m_config.offFormatWeight, m_config.looseFormatWeight);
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
    // The blobs the classifier took for characters stand for the row's
    // characters: the verifier measures the row's shape on them.
    std::vector<std::size_t> blobs;
    if (!glyphs.empty())
        blobs = glyphs.front().blobs;
    for (std::size_t i = 0; blobs.empty() && i < row.segmented.glyphs.size(); ++i)
        blobs.push_back(i);
    double voted = 0;
    if (!second.empty()) {
        auto it = std::find_if(learned.begin(), learned.end(),
                               [&](const RowReading &r) { return r.plate == second; });
        if (it == learned.end()) {
            learned.push_back(
                {second, RowDecoder::probabilityOf(views, second), 0.0, m_patterns.patternOf(second)});
            it = learned.end() - 1;
        }
        // The reader may have taken a mark between the groups (a seal, an
        // emblem) for a character, or missed a character, where the
        // classifier, which sees each blob's shape, did not.
        it->probability =
            std::max(it->probability, kOneEditSupport * RowDecoder::oneEditAway(learned, second));
        voted = it->probability;
    }
    const double evidence = 1 + (m_config.voteWeight - 1) * voted;
    // The formats are a prior over readings: a reading's confidence is its
    // probability given the reader, the classifier's vote and that prior,
    // the probability the readings not found carry weighed as off-format.
    double found = 0, weighed = 0;
    for (const RowReading &r : learned) {
        const double p = (r.plate == second ? m_config.voteWeight : 1.0) * r.probability / evidence;
        const double weight = decoder.weightOf(r, m_patterns);
        readings.push_back({r.plate, p * weight, 0.0, r.pattern ? r.pattern->region : std::string(), blobs});
        found += p;
        weighed += p * weight;
    }
    const double total = weighed + std::max(0.0, 1.0 - found) * m_config.offFormatWeight;
    for (ScoredReading &r : readings)
        r.confidence = total > 0 ? 100.0 * r.score / total : 0.0;
    std::stable_sort(readings.begin(), readings.end(),
                     [](const ScoredReading &a, const ScoredReading &b) { return a.score > b.score; });
    if (readings.size() > static_cast<std::size_t>(m_topN))
        readings.resize(static_cast<std::size_t>(m_topN));
    return readings;
}

std::vector<ScoredReading> Engine::glyphReadings(const ClassifiedRow &row) const
{
    // Blobs shorter than the others, unlike any character or outside the
    // row the detector found are doubtful ("odd").
    const std::size_t n = row.scores.size();
    std::vector<double> heights;
    for (const cv::Rect &box : row.segmented.glyphBoxes)
        heights.push_back(box.height);
    std::vector<double> sorted = heights;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(n / 2), sorted.end());
    const double typical = sorted[n / 2];
    std::vector<bool> odd(n);
    for (std::size_t i = 0; i < n; ++i)
        odd[i] =
            heights[i] < kOddHeight * typical || row.nearest[i] > kUnlikeGlyph || !row.segmented.detected[i];
    // With the row reader, only the classifier's best reading counts: it
    // ranks the row and is the classifier's vote.
    if (m_rowReader.isLoaded())
        return mergeReadings(readRowVariants(row.scores, odd, m_patterns, 1), 1);
    return mergeReadings(readRowVariants(row.scores, odd, m_patterns, std::max(m_topN, 10)), m_topN);
}

bool Engine::readRow(ClassifiedRow &row, const cv::Rect &area) const
{
    const cv::Point offset = area.tl();
    const std::vector<float> &nearest = row.nearest;
    const SegmentedPlate *segmented = &row.segmented;
    PlateResult plate;
    double plateness = 0;
    const bool learned = !row.columns.empty();
    if (!learned)
        row.glyphReadings = glyphReadings(row);
    const std::vector<ScoredReading> readings = doubtOneKind(
        writtenReadings(learned ? columnReadings(row, plateness) : row.glyphReadings, m_patterns),
        m_patterns);
    if (readings.empty())
        return false;

    // A format of "?" only vouches for nothing but the length: a reading
    // that fits no other keeps its region but does not match a template.
    for (const ScoredReading &r : readings) {
        const bool matches =
            !r.region.empty() && (m_config.looseFormatMatches || m_patterns.fitsFormat(r.plate));
        plate.candidates.push_back({r.plate, std::clamp(r.confidence, 0.0, 100.0), matches, r.region});
    }
    const ScoredReading &best = readings.front();
    plate.region = best.region.empty() ? m_defaultRegion : best.region;
    plate.regionConfidence = best.region.empty() ? 0.0 : std::clamp(best.confidence, 0.0, 100.0);
    plate.requestedTopN = m_topN;
    for (std::size_t i = 0; i < 4; ++i) {
        plate.corners[i].x = static_cast<int>(std::lround(segmented->corners[i].x + offset.x));
        plate.corners[i].y = static_cast<int>(std::lround(segmented->corners[i].y + offset.y));
    }
    // Rows of blobs that look little like characters (texture, grilles,
    // text) rank below real plates.
    double unlike = 0;
    for (const float d : nearest)
        unlike += d;
    unlike /= static_cast<double>(nearest.size());
    row.evidence = evidenceOf(best, *segmented, nearest, m_patterns);
    // The learned reader says how likely the row holds a plate's reading at
    // all: that, and a plate format, make the row plate-like.
    if (learned)
        row.evidence.confidence = std::max(100.0 * plateness, best.confidence);
    row.evidence.readWhole = learned;
    const double likeness = learned ? plateness * (best.region.empty() ? kOffFormatRank : 1.0) : best.score;
    row.rank = likeness - kUnlikeWeight * unlike - (row.light ? kLightRowPenalty : 0.0) -
               (cutByEdge(segmented->row, area.size()) ? kCutRank : 0.0);
    row.plate = std::move(plate);
    return true;
}

} // namespace alpr
