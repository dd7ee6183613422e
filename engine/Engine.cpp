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
// Score given up by a reading that leaves out an end character.
constexpr double kDropPenalty = 0.25;
constexpr double kInnerDropPenalty = 0.5;
constexpr double kOddDropPenalty = 0.1;
// Squared feature distance beyond which a blob is unlike any character.
constexpr float kUnlikeGlyph = 0.5f;
constexpr double kUnlikeWeight = 2.0;
constexpr std::size_t kMinPlateLength = 4;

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

} // namespace

Engine::Engine(const std::string &country, const std::string &configFile, const std::string &runtimeDir)
    : runtimeDir_(runtimeDir)
{
    if (auto config = EngineConfig::load(configFile)) {
        config_ = *config;
        configLoaded_ = true;
    }
    dataLoaded_ = !runtimeDir.empty() && classifier_.load(runtimeDir + "/ocr/glyphs.bin");
    countryLoaded_ = patterns_.load(runtimeDir, country);
    if (configLoaded_ && dataLoaded_ && config_.ocrSecondReader) {
        auto reader = std::make_unique<TextLineReader>();
        if (reader->load(config_.tessdataDir))
            lineReader_ = std::move(reader);
    }
}

Engine::~Engine() = default;

void Engine::setCountry(const std::string &country)
{
    countryLoaded_ = patterns_.load(runtimeDir_, country);
}

void Engine::setMask(const unsigned char *pixels, int bytesPerPixel, int width, int height)
{
    mask_.release();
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
    mask_ = mask;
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

    // Negative corners are clamped to the picture, the far edges clipped.
    region.x = std::clamp(region.x, 0, picture.cols);
    region.y = std::clamp(region.y, 0, picture.rows);
    region.width = std::clamp(region.width, 0, picture.cols - region.x);
    region.height = std::clamp(region.height, 0, picture.rows - region.y);
    response.regions.push_back(region);
    if (region.width == 0 || region.height == 0 || !isLoaded()) {
        response.processingTimeMs = millisecondsSince(start);
        return response;
    }

    const cv::Rect area(region.x, region.y, region.width, region.height);
    cv::Mat grey;
    if (picture.channels() == 1)
        grey = picture(area);
    else
        cv::cvtColor(picture(area), grey, picture.channels() == 4 ? cv::COLOR_BGRA2GRAY : cv::COLOR_BGR2GRAY);

    // Detection runs on a picture no larger than the configured size.
    const double shrink = std::min({1.0, static_cast<double>(config_.maxDetectionWidth) / grey.cols,
                                    static_cast<double>(config_.maxDetectionHeight) / grey.rows});
    cv::Mat small = grey;
    if (shrink < 1.0)
        cv::resize(grey, small, cv::Size(), shrink, shrink, cv::INTER_AREA);
    cv::Mat mask;
    if (!mask_.empty()) {
        cv::Mat full;
        cv::resize(mask_, full, picture.size(), 0, 0, cv::INTER_NEAREST);
        cv::resize(full(area), mask, small.size(), 0, 0, cv::INTER_NEAREST);
    }

    const auto candidates = detector_.detect(small, mask, config_.maxPlateCandidates);
    std::vector<std::pair<double, PlateResult>> plates;
    for (const PlateCandidate &candidate : candidates)
        if (auto plate = readCandidate(grey, candidate, area.tl(), 1.0 / shrink))
            plates.push_back(std::move(*plate));
    std::stable_sort(plates.begin(), plates.end(),
                     [](const auto &a, const auto &b) { return a.first > b.first; });
    for (auto &[rank, plate] : plates) {
        if (static_cast<int>(response.results.size()) >= config_.maxPlatesPerPicture)
            break;
        if (plate.candidates.front().confidence < config_.minPlateConfidence)
            continue;
        bool overlapping = false;
        for (const PlateResult &kept : response.results)
            overlapping = overlapping || iou(outline(kept), outline(plate)) > 0.3;
        if (overlapping)
            continue;
        plate.plateIndex = static_cast<int>(response.results.size());
        response.results.push_back(std::move(plate));
    }
    response.processingTimeMs = millisecondsSince(start);
    return response;
}

std::optional<std::pair<double, PlateResult>> Engine::readCandidate(const cv::Mat &grey,
                                                                    const PlateCandidate &candidate,
                                                                    const cv::Point &offset,
                                                                    double toPicture) const
{
    const auto start = Clock::now();
    PlateResult plate;
    std::vector<cv::Rect> chars;
    for (const cv::Rect &r : candidate.chars)
        chars.emplace_back(static_cast<int>(r.x * toPicture), static_cast<int>(r.y * toPicture),
                           std::max(1, static_cast<int>(r.width * toPicture)),
                           std::max(1, static_cast<int>(r.height * toPicture)));
    const auto segmented = segmenter_.segment(grey, chars);
    if (!segmented || segmented->glyphs.size() < kMinPlateLength)
        return std::nullopt;

    cv::Mat features;
    for (const cv::Mat &g : segmented->glyphs)
        features.push_back(glyphFeatures(g));
    std::vector<float> nearest;
    std::vector<ClassScores> scores = classifier_.classify(features, &nearest);
    if (lineReader_) {
        if (const auto votes = lineReader_->read(segmented->glyphs)) {
            for (std::size_t i = 0; i < scores.size(); ++i)
                for (std::size_t c = 0; c < scores[i].size(); ++c)
                    scores[i][c] =
                        (1 - kLineReaderWeight) * scores[i][c] + kLineReaderWeight * (*votes)[i][c];
        }
    }

    // The whole row, and the row without any one blob: a band letter or an
    // emblem at an end, a coat of arms or a seal between the groups are the
    // commonest extra blobs. A blob shorter than the others (seals, emblems)
    // costs less to leave out.
    const int wanted = std::max(topN_, 10);
    std::vector<ScoredReading> readings = searchReadings(scores, patterns_, wanted, 0.0);
    if (scores.size() > kMinPlateLength) {
        std::vector<double> heights;
        for (const cv::Rect &box : segmented->glyphBoxes)
            heights.push_back(box.height);
        std::vector<double> sorted = heights;
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2),
                         sorted.end());
        const double typical = sorted[sorted.size() / 2];
        for (std::size_t skip = 0; skip < scores.size(); ++skip) {
            std::vector<ClassScores> part;
            for (std::size_t i = 0; i < scores.size(); ++i)
                if (i != skip)
                    part.push_back(scores[i]);
            const bool atEnd = skip == 0 || skip + 1 == scores.size();
            const bool odd = heights[skip] < 0.92 * typical || nearest[skip] > kUnlikeGlyph;
            const double penalty = odd ? kOddDropPenalty : (atEnd ? kDropPenalty : kInnerDropPenalty);
            // Leaving a blob out must buy a reading that fits a plate format.
            for (ScoredReading &r : searchReadings(part, patterns_, wanted, penalty))
                if (!r.region.empty())
                    readings.push_back(std::move(r));
        }
    }
    readings = mergeReadings(std::move(readings), topN_);
    if (readings.empty())
        return std::nullopt;

    for (const ScoredReading &r : readings)
        plate.candidates.push_back(
            {r.plate, std::clamp(r.confidence, 0.0, 100.0), !r.region.empty(), r.region});
    const ScoredReading &best = readings.front();
    plate.region = best.region.empty() ? defaultRegion_ : best.region;
    plate.regionConfidence = best.region.empty() ? 0.0 : std::clamp(best.confidence, 0.0, 100.0);
    plate.requestedTopN = topN_;
    for (std::size_t i = 0; i < 4; ++i) {
        plate.corners[i].x = static_cast<int>(std::lround(segmented->corners[i].x + offset.x));
        plate.corners[i].y = static_cast<int>(std::lround(segmented->corners[i].y + offset.y));
    }
    plate.processingTimeMs = millisecondsSince(start);
    // Rows of blobs that look little like characters (texture, grilles,
    // text) rank below real plates.
    double unlike = 0;
    for (const float d : nearest)
        unlike += d;
    unlike /= static_cast<double>(nearest.size());
    const double rank = readings.front().score - kUnlikeWeight * unlike;
    return std::make_pair(rank, std::move(plate));
}

} // namespace alpr
