#include "Engine.h"

#include "EdgeSteepness.h"
#include "PictureDecoder.h"
#include "PlateGroups.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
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

// Whether a row's best reading reads as a plate: it fits a format and holds
// a digit. Large lettering (a sign, a truck's name) reads as words.
bool readsAsPlate(const ClassifiedRow &row)
{
    const std::vector<CandidateReading> &readings = row.verdict.plate.candidates;
    return !readings.empty() && readings.front().matchesTemplate &&
           std::any_of(readings.front().plate.begin(), readings.front().plate.end(), isDigit);
}

// Whether a plate's characters, at least factor times as tall as another's,
// are a nearer car's.
bool nearerCar(const cv::Rect2f &plate, const cv::Rect2f &other, double factor)
{
    return plate.height >= factor * other.height;
}

// Which row (best-ranked first) is the first plate. A gate camera or a phone
// is aimed at one car: where a plate-like row that reads as a plate stands
// apart from the best-ranked one and is at least nearer times as tall, it is
// a nearer car's plate and goes first, the tallest such. rows.size() where
// no row is plate-like.
std::size_t firstPlate(const std::vector<ClassifiedRow> &rows, const std::vector<bool> &plateLike,
                       const std::vector<cv::Rect2f> &outlines, double nearer)
{
    const auto best = std::find(plateLike.begin(), plateLike.end(), true);
    if (best == plateLike.end())
        return rows.size();
    const std::size_t first = static_cast<std::size_t>(best - plateLike.begin());
    std::size_t chosen = first;
    for (std::size_t i = first + 1; i < rows.size(); ++i)
        if (plateLike[i] && readsAsPlate(rows[i]) && (outlines[i] & outlines[first]).empty() &&
            nearerCar(outlines[i], outlines[first], nearer) && outlines[i].height > outlines[chosen].height)
            chosen = i;
    return chosen;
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

} // namespace

Engine::Engine(const std::string &country, const std::string &configFile, const std::string &runtimeDir)
    : m_runtimeDir(runtimeDir)
{
    if (auto config = EngineConfig::load(configFile)) {
        m_config = *config;
        m_configLoaded = true;
    }
    m_dataLoaded = loadData(runtimeDir);
    m_countryLoaded = m_patterns.load(runtimeDir, country);
}

bool Engine::loadData(const std::string &runtimeDir)
{
    if (runtimeDir.empty()) {
        m_dataError = "no runtime data folder given";
        return false;
    }
    if (!m_classifier.load(runtimeDir + "/ocr/glyphs.bin")) {
        m_dataError = runtimeDir + "/ocr/glyphs.bin: missing or damaged";
        return false;
    }
    // The learned row reader reads every plate: without it there is no engine.
    if (m_config.readerModel.empty()) {
        m_dataError = "ocr_reader_model is empty: the engine needs its row reader";
        return false;
    }
    if (!m_rowReader.load(runtimeDir + "/" + m_config.readerModel)) {
        m_dataError = m_rowReader.error();
        return false;
    }
    return true;
}

std::string Engine::error() const
{
    if (!m_configLoaded)
        return "the configuration file cannot be read";
    if (!m_dataLoaded)
        return m_dataError;
    if (!m_countryLoaded)
        return "no plate formats for the country";
    return m_settingError;
}

Engine::~Engine() = default;

bool Engine::setCountry(const std::string &country)
{
    // Without countries in force there is none to keep.
    if (m_patterns.load(m_runtimeDir, country) || !m_countryLoaded) {
        m_countryLoaded = !m_patterns.country().empty();
        m_settingError.clear();
        return m_countryLoaded;
    }
    m_settingError = "no plate formats for \"" + country + "\": the countries stay " + m_patterns.country();
    return false;
}

bool Engine::setPrewarp(const std::string &prewarp)
{
    if (prewarp.empty()) {
        m_prewarp.reset();
        m_settingError.clear();
        return true;
    }
    std::string error;
    std::optional<Prewarp> parsed = Prewarp::parse(prewarp, error);
    if (!parsed) {
        m_settingError = error + "; the prewarp in force is kept";
        return false;
    }
    m_prewarp = std::move(parsed);
    m_settingError.clear();
    return true;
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

namespace
{

// A picture read again sharpened is first shrunk to this longer side, and
// sharpened by subtracting its blur at this sigma (an unsharp mask).
constexpr double kMostSharpenedSide = 2048;
constexpr double kSharpeningSigma = 1.5;

// Whether a response's first plate is one a host may trust: it fits a
// format and reads clearly.
bool readsClearly(const Response &response, double clearConfidence)
{
    if (response.results.empty())
        return false;
    const CandidateReading &first = response.results.front().candidates.front();
    return first.matchesTemplate && first.confidence >= clearConfidence;
}

// Which of two responses gives the better first plate: one that fits a
// format, then the surer one.
bool readsBetter(const Response &a, const Response &b)
{
    if (a.results.empty() || b.results.empty())
        return !a.results.empty();
    const CandidateReading &x = a.results.front().candidates.front();
    const CandidateReading &y = b.results.front().candidates.front();
    return x.matchesTemplate != y.matchesTemplate ? x.matchesTemplate : x.confidence > y.confidence;
}

} // namespace

Response Engine::recognize(const cv::Mat &picture, RegionOfInterest region) const
{
    const auto start = Clock::now();
    Response response = recognizeEnlarged(picture, region);
    // A soft picture may show a plate whose edges are too dull to find or
    // whose characters too soft to read clearly: one without any plate, or
    // a soft one without a clear plate, is read again sharpened, and the
    // better first plate kept.
    if (!readsClearly(response, m_config.minClearConfidence) && !picture.empty()) {
        const bool anyPlate = !response.results.empty();
        std::optional<Response> again = recognizeSharpened(picture, region, anyPlate);
        if (again && readsBetter(*again, response))
            response = std::move(*again);
    }
    response.processingTimeMs = millisecondsSince(start);
    return response;
}

std::optional<Response> Engine::recognizeSharpened(const cv::Mat &picture, RegionOfInterest region,
                                                   bool softOnly) const
{
    const double factor = std::min(1.0, kMostSharpenedSide / std::max(picture.cols, picture.rows));
    cv::Mat source = picture;
    if (factor < 1.0)
        cv::resize(picture, source, cv::Size(), factor, factor, cv::INTER_AREA);
    const RegionOfInterest onSource =
        clippedTo(regionOnPixels(region, picture.size(), source.size()), source.size());
    if (onSource.width == 0 || onSource.height == 0)
        return std::nullopt;
    // A sharp picture gains too little from sharpening for the time.
    if (softOnly && edgeSteepness(source(cv::Rect(onSource.x, onSource.y, onSource.width,
                                                  onSource.height))) >= m_config.reading.softEdges)
        return std::nullopt;
    cv::Mat blurred, sharpened; // new buffers: picture is the caller's pixels
    cv::GaussianBlur(source, blurred, cv::Size(), kSharpeningSigma);
    cv::addWeighted(source, 2.0, blurred, -1.0, 0.0, sharpened);
    Response response = recognizeEnlarged(sharpened, onSource);
    answerInWholePixels(response, region, picture.size(), sharpened.size());
    // Sharpened, a misread soft character looks as crisp as a right one.
    for (PlateResult &plate : response.results)
        for (CandidateReading &reading : plate.candidates)
            reading.confidence *= m_config.reading.sharpenedTrust;
    return response;
}

Response Engine::recognizeEnlarged(const cv::Mat &picture, RegionOfInterest region) const
{
    constexpr double kMostEnlargement = 2.5;
    Response response = recognizeAtSize(picture, region);
    const int longSide = std::max(picture.cols, picture.rows);
    if (longSide <= 0 || longSide >= m_config.minReadingSide ||
        readsClearly(response, m_config.minClearConfidence))
        return response;
    // A small picture without a clear plate is read again enlarged: a gate
    // camera's plates may be too small and soft to find at their own size.
    const double factor = std::min(kMostEnlargement, static_cast<double>(m_config.minReadingSide) / longSide);
    cv::Mat larger;
    cv::resize(picture, larger, cv::Size(), factor, factor, cv::INTER_CUBIC);
    Response enlarged = recognizeAtSize(larger, regionOnPixels(region, picture.size(), larger.size()));
    answerInWholePixels(enlarged, region, picture.size(), larger.size());
    if (readsBetter(enlarged, response))
        response = std::move(enlarged);
    return response;
}

Response Engine::recognizeAtSize(const cv::Mat &picture, RegionOfInterest region) const
{
    const auto start = Clock::now();
    Response response;
    response.epochTimeMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
    response.imgWidth = picture.cols;
    response.imgHeight = picture.rows;
    region = clippedTo(region, picture.size());
    response.regions.push_back(region);
    if (region.width == 0 || region.height == 0 || !isLoaded()) {
        response.processingTimeMs = millisecondsSince(start);
        return response;
    }

    const cv::Rect area(region.x, region.y, region.width, region.height);
    cv::Mat toView;
    std::vector<ClassifiedRow> rows = readArea(picture, area, toView);
    std::stable_sort(rows.begin(), rows.end(), ranksHigher);
    reportPlates(rows, response);
    if (!toView.empty())
        cornersToPicture(response.results, toView);
    response.processingTimeMs = millisecondsSince(start);
    return response;
}

std::vector<ClassifiedRow> Engine::readArea(const cv::Mat &picture, const cv::Rect &area,
                                            cv::Mat &toView) const
{
    if (!m_prewarp)
        return readCandidateRows(picture.size(), area, greyArea(picture, area), toView);
    // The whole picture is straightened: the area's view may take in pixels
    // from beyond the area.
    toView = m_prewarp->transform(picture.size());
    cv::Mat view;
    cv::warpPerspective(greyArea(picture, cv::Rect(cv::Point(), picture.size())), view, toView,
                        picture.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    const cv::Rect viewArea = viewedArea(area, toView, view.size());
    if (viewArea.empty())
        return {};
    return readCandidateRows(view.size(), viewArea, view(viewArea), toView);
}

std::vector<ClassifiedRow> Engine::readCandidateRows(const cv::Size &pictureSize, const cv::Rect &area,
                                                     const cv::Mat &grey, const cv::Mat &toView) const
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
    const cv::Mat mask = detectionMask(pictureSize, area, small.size(), toView);

    // Dark characters on a light plate first. Most plates carry them, and
    // the search for light characters on a dark plate costs as much again:
    // it runs only when no dark row reads as a clear plate.
    const RowSearch search{grey, small, mask, 1.0 / shrink, area, pictureSize};
    std::vector<ClassifiedRow> rows = readRows(search, cv::Mat(), false);
    if (!anyClearPlate(rows)) {
        cv::Mat inverted; // a new buffer: grey may be the caller's pixels
        cv::bitwise_not(grey, inverted);
        std::vector<ClassifiedRow> light = readRows(search, inverted, true);
        rows.insert(rows.end(), std::make_move_iterator(light.begin()), std::make_move_iterator(light.end()));
    }
    // Rows are read together: each is charged an equal share.
    for (ClassifiedRow &row : rows)
        row.verdict.plate.processingTimeMs = millisecondsSince(start) / static_cast<double>(rows.size());
    return rows;
}

std::vector<ClassifiedRow> Engine::readRows(const RowSearch &search, const cv::Mat &inverted,
                                            bool light) const
{
    const DetectedRows found =
        m_detector.detect(search.small, search.mask, light ? 0 : m_config.maxPlateCandidates,
                          light ? m_config.reading.lightCharacterRows : 0);
    std::vector<ClassifiedRow> rows;
    for (const PlateCandidate &candidate : light ? found.light : found.dark) {
        std::vector<ClassifiedRow> cuts =
            prepareRows(light ? inverted : search.grey, candidate, search.toPicture);
        for (ClassifiedRow &row : cuts) {
            row.light = light;
            row.overlaid =
                laidOver(search.grey, row.segmented, search.area, search.picture, m_config.reading);
            row.glyphReadings = m_scorer.glyphReadings(row);
        }
        if (cuts.empty() || !rescore(cuts.front(), search.area))
            continue;
        if (cuts.size() > 1)
            cuts.front().followedOn.push_back(std::move(cuts.back()));
        rows.push_back(std::move(cuts.front()));
    }
    if (m_rowReader.isLoaded())
        readLearnedRows(rows, search.grey, inverted, search.area);
    return rows;
}

bool Engine::anyClearPlate(const std::vector<ClassifiedRow> &rows) const
{
    return std::any_of(rows.begin(), rows.end(), [&](const ClassifiedRow &row) {
        return judgeRow(row.verdict.evidence, m_config) == Plateness::Strong;
    });
}

cv::Mat Engine::detectionMask(const cv::Size &pictureSize, const cv::Rect &area, const cv::Size &size,
                              const cv::Mat &toView) const
{
    cv::Mat mask;
    if (!m_mask.empty()) {
        cv::Mat full;
        cv::resize(m_mask, full, pictureSize, 0, 0, cv::INTER_NEAREST);
        if (!toView.empty()) {
            cv::Mat viewed;
            cv::warpPerspective(full, viewed, toView, pictureSize, cv::INTER_NEAREST);
            full = viewed;
        }
        cv::resize(full(area), mask, size, 0, 0, cv::INTER_NEAREST);
    }
    return mask;
}

void Engine::reportPlates(std::vector<ClassifiedRow> &rows, Response &response) const
{
    std::vector<Plateness> verdicts;
    std::vector<cv::Rect2f> outlines;
    for (const ClassifiedRow &row : rows) {
        verdicts.push_back(judgeRow(row.verdict.evidence, m_config));
        outlines.push_back(outline(row.verdict.plate));
    }
    // Smaller text stacked on a plate-like row is that plate's caption.
    auto captioned = [&](std::size_t i) {
        for (std::size_t j = 0; j < rows.size(); ++j)
            if (j != i && verdicts[j] != Plateness::None &&
                isCaption(outlines[i], outlines[j], m_config.maxCaptionHeight))
                return true;
        return false;
    };
    std::vector<bool> plateLike;
    for (std::size_t i = 0; i < rows.size(); ++i)
        plateLike.push_back(verdicts[i] != Plateness::None && !captioned(i));
    // The first plate is the best-ranked plate-like row, or a nearer car's;
    // any further one needs strong evidence, as junk rows far outnumber
    // second plates, and where the first reads as a plate, it is no farther
    // car's: a host takes the surest plate, and the car aimed at is the
    // nearest.
    const double nearer = m_config.reading.nearerPlate;
    const std::size_t first = firstPlate(rows, plateLike, outlines, nearer);
    std::vector<std::size_t> order;
    if (first < rows.size())
        order.push_back(first);
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (i != first)
            order.push_back(i);
    const bool firstReadsAsPlate = first < rows.size() && readsAsPlate(rows[first]);
    std::vector<cv::Rect2f> kept;
    for (const std::size_t i : order) {
        if (static_cast<int>(response.results.size()) >= m_config.maxPlatesPerPicture)
            break;
        if (!plateLike[i] ||
            (!kept.empty() && (verdicts[i] != Plateness::Strong ||
                               (firstReadsAsPlate && nearerCar(outlines[first], outlines[i], nearer)))))
            continue;
        if (std::any_of(kept.begin(), kept.end(), [&](const cv::Rect2f &k) {
                return iou(k, outlines[i]) > m_config.reading.sameOutlineOverlap;
            }))
            continue;
        kept.push_back(outlines[i]);
        rows[i].verdict.plate.plateIndex = static_cast<int>(response.results.size());
        response.results.push_back(std::move(rows[i].verdict.plate));
    }
}

std::vector<ClassifiedRow> Engine::prepareRows(const cv::Mat &grey, const PlateCandidate &candidate,
                                               double toPicture) const
{
    std::vector<cv::Rect> chars;
    for (const cv::Rect &r : candidate.chars)
        chars.emplace_back(static_cast<int>(r.x * toPicture), static_cast<int>(r.y * toPicture),
                           std::max(1, static_cast<int>(r.width * toPicture)),
                           std::max(1, static_cast<int>(r.height * toPicture)));
    std::vector<ClassifiedRow> rows;
    for (SegmentedPlate &segmented : m_segmenter.segment(grey, chars)) {
        if (segmented.glyphs.size() < m_config.reading.minPlateLength)
            continue;
        ClassifiedRow row;
        row.segmented = std::move(segmented);
        cv::Mat features;
        for (const cv::Mat &g : row.segmented.glyphs)
            features.push_back(glyphFeatures(g));
        row.scores = m_classifier.classify(features, &row.nearest);
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace alpr
