#pragma once

#include "CandidateSearch.h"
#include "EngineConfig.h"
#include "GlyphClassifier.h"
#include "JsonWriter.h"
#include "Pipeline.h"
#include "PlateDetector.h"
#include "PlatePatterns.h"
#include "PlateSegmenter.h"
#include "PlateVerifier.h"

#include <opencv2/core.hpp>

#include <memory>
#include <optional>
#include <string>

namespace alpr
{

class TextLineReader;

// One engine instance: its configuration, country patterns, classifier,
// mask and settings. Instances share nothing, so each thread may own one.
class Engine
{
public:
    Engine(const std::string &country, const std::string &configFile, const std::string &runtimeDir);
    ~Engine();
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    bool isLoaded() const { return configLoaded_ && dataLoaded_ && countryLoaded_; }

    void setCountry(const std::string &country);
    void setPrewarp(const std::string &prewarp) { prewarp_ = prewarp; }
    void setMask(const unsigned char *pixels, int bytesPerPixel, int width, int height);
    void setDetectRegion(bool on) { detectRegion_ = on; }
    void setTopN(int topN) { topN_ = std::clamp(topN, 1, 1000); }
    void setDefaultRegion(const std::string &region) { defaultRegion_ = region; }

    // picture: CV_8UC1/3/4 (blue-green-red order). The region is clipped to
    // the picture; a region without area gives no results.
    Response recognize(const cv::Mat &picture, RegionOfInterest region) const;

private:
    // The rows detected in the area, cut out, classified and read; dark
    // characters first, then light ones.
    std::vector<ClassifiedRow> readCandidateRows(const cv::Size &pictureSize, const cv::Rect &area,
                                                 const cv::Mat &grey) const;
    // The search mask over the area, at the detection picture's size; empty
    // without a mask.
    cv::Mat detectionMask(const cv::Size &pictureSize, const cv::Rect &area, const cv::Size &size) const;
    // Tesseract is slow: it votes only on the rows most likely plates, which
    // are then read and ranked again.
    void voteOnBestRows(std::vector<ClassifiedRow> &rows, const cv::Point &offset) const;
    // The candidate's row cut into glyphs and classified; empty when too
    // short for a plate.
    std::optional<ClassifiedRow> prepareRow(const cv::Mat &grey, const PlateCandidate &candidate,
                                            double toPicture) const;
    // Fills the row's plate and rank from its scores; false without reading.
    bool readRow(ClassifiedRow &row, const cv::Point &offset) const;
    // Adds the plate-like rows, best ranked first, to the answer.
    void reportPlates(std::vector<ClassifiedRow> &rows, Response &response) const;

    EngineConfig config_;
    PlatePatterns patterns_;
    GlyphClassifier classifier_;
    std::unique_ptr<TextLineReader> lineReader_;
    PlateDetector detector_;
    PlateSegmenter segmenter_;
    std::string runtimeDir_;
    std::string prewarp_;
    std::string defaultRegion_;
    cv::Mat mask_; // CV_8U, 255 = search
    bool configLoaded_ = false;
    bool dataLoaded_ = false;
    bool countryLoaded_ = false;
    bool detectRegion_ = false;
    int topN_ = 10;
};

} // namespace alpr
