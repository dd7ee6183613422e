#include "Engine.h"

#include "TextLineReader.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>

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

double iou(const cv::Rect2f &a, const cv::Rect2f &b)
{
    const double inter = (a & b).area();
    const double uni = a.area() + b.area() - inter;
    return uni > 0 ? inter / uni : 0.0;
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
    m_countryLoaded = m_patterns.load(runtimeDir, country);
    if (m_configLoaded && m_dataLoaded && m_config.ocrSecondReader) {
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
        voteOnBestRows(rows, area.tl());
    reportPlates(rows, response);
    response.processingTimeMs = millisecondsSince(start);
    return response;
}

std::vector<ClassifiedRow> Engine::readCandidateRows(const cv::Size &pictureSize, const cv::Rect &area,
                                                     const cv::Mat &grey) const
{
    // Detection runs on a picture no larger than the configured size.
    const double shrink = std::min({1.0, static_cast<double>(m_config.maxDetectionWidth) / grey.cols,
                                    static_cast<double>(m_config.maxDetectionHeight) / grey.rows});
    cv::Mat small = grey;
    if (shrink < 1.0)
        cv::resize(grey, small, cv::Size(), shrink, shrink, cv::INTER_AREA);

    // Dark characters on a light plate first; then light characters on a
    // dark plate, whose few best rows join in.
    std::vector<ClassifiedRow> rows;
    const DetectedRows found = m_detector.detect(small, detectionMask(pictureSize, area, small.size()),
                                                 m_config.maxPlateCandidates, kLightCharacterRows);
    cv::Mat inverted; // a new buffer: grey may be the caller's pixels
    if (!found.light.empty())
        cv::bitwise_not(grey, inverted);
    for (const bool light : {false, true}) {
        for (const PlateCandidate &candidate : light ? found.light : found.dark) {
            const auto rowStart = Clock::now();
            auto row = prepareRow(light ? inverted : grey, candidate, 1.0 / shrink);
            if (!row)
                continue;
            row->light = light;
            if (readRow(*row, area.tl())) {
                row->plate.processingTimeMs = millisecondsSince(rowStart);
                rows.push_back(std::move(*row));
            }
        }
    }
    return rows;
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

void Engine::voteOnBestRows(std::vector<ClassifiedRow> &rows, const cv::Point &offset) const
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
        readRow(row, offset);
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

bool Engine::readRow(ClassifiedRow &row, const cv::Point &offset) const
{
    const std::vector<ClassScores> &scores = row.scores;
    const std::vector<float> &nearest = row.nearest;
    const SegmentedPlate *segmented = &row.segmented;
    PlateResult plate;

    // Blobs shorter than the others, unlike any character or outside the
    // row the detector found are doubtful ("odd").
    const std::size_t n = scores.size();
    std::vector<double> heights;
    for (const cv::Rect &box : segmented->glyphBoxes)
        heights.push_back(box.height);
    std::vector<double> sorted = heights;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(n / 2), sorted.end());
    const double typical = sorted[n / 2];
    std::vector<bool> odd(n);
    for (std::size_t i = 0; i < n; ++i)
        odd[i] = heights[i] < kOddHeight * typical || nearest[i] > kUnlikeGlyph || !segmented->detected[i];

    std::vector<ScoredReading> readings = readRowVariants(scores, odd, m_patterns, std::max(m_topN, 10));
    readings = mergeReadings(std::move(readings), m_topN);
    if (readings.empty())
        return false;

    for (const ScoredReading &r : readings)
        plate.candidates.push_back(
            {r.plate, std::clamp(r.confidence, 0.0, 100.0), !r.region.empty(), r.region});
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
    row.rank = readings.front().score - kUnlikeWeight * unlike - (row.light ? kLightRowPenalty : 0.0);
    row.evidence = evidenceOf(best, *segmented, nearest, m_patterns);
    row.plate = std::move(plate);
    return true;
}

} // namespace alpr
