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
#include "Prewarp.h"
#include "RowReader.h"
#include "RowScorer.h"

#include <opencv2/core.hpp>

#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

namespace alpr
{

// One engine instance: its configuration, country patterns, classifier,
// mask and settings. Instances share nothing, so each thread may own one
// and they run in parallel. Calls on one instance must not overlap (its
// row reader's network keeps working buffers): callers that share one
// hold callMutex() for each call, as the C entry points do.
class Engine
{
public:
    Engine(const std::string &country, const std::string &configFile, const std::string &runtimeDir);
    ~Engine();
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    std::mutex &callMutex() const { return m_callMutex; }

    bool isLoaded() const { return m_configLoaded && m_dataLoaded && m_countryLoaded; }
    // Why the instance is not loaded; when it is, why the latest country or
    // prewarp was refused; empty when neither.
    std::string error() const;

    // country: one or a comma-separated list (see PlatePatterns). An
    // unknown name leaves the countries in force, with the reason in
    // error(); false then.
    bool setCountry(const std::string &country);
    // See Prewarp; empty turns it off. A malformed one leaves the prewarp in
    // force, with the reason in error(); false then.
    bool setPrewarp(const std::string &prewarp);
    void setMask(const unsigned char *pixels, int bytesPerPixel, int width, int height);
    void setDetectRegion(bool on) { m_detectRegion = on; }
    void setTopN(int topN) { m_scorer.setTopN(topN); }
    void setDefaultRegion(const std::string &region) { m_scorer.setDefaultRegion(region); }

    // picture: CV_8UC1/3/4 (blue-green-red order). The region is clipped to
    // the picture; a region without area gives no results. A small picture
    // is read enlarged (min_reading_side), one without any plate or a soft
    // one without a clear plate again sharpened; the answer is in its own
    // pixels.
    Response recognize(const cv::Mat &picture, RegionOfInterest region) const;

private:
    Response recognizeEnlarged(const cv::Mat &picture, RegionOfInterest region) const;
    // The picture read sharpened (shrunk first when very large), in its own
    // pixels; its readings count with sharpenedTrust of their confidence.
    // None where softOnly and the picture's edges are steep (softEdges).
    std::optional<Response> recognizeSharpened(const cv::Mat &picture, RegionOfInterest region,
                                               bool softOnly) const;
    Response recognizeAtSize(const cv::Mat &picture, RegionOfInterest region) const;
    // The rows read in the area; through the prewarp's straightened view
    // when one is set, toView then its transform.
    std::vector<ClassifiedRow> readArea(const cv::Mat &picture, const cv::Rect &area, cv::Mat &toView) const;
    // The glyph classifier and the row reader; false, with the reason in
    // m_dataError, when either is missing or damaged.
    bool loadData(const std::string &runtimeDir);
    // The rows detected in the area, cut out, classified and read; dark
    // characters first, then light ones.
    // toView: the prewarp's transform, empty without one.
    std::vector<ClassifiedRow> readCandidateRows(const cv::Size &pictureSize, const cv::Rect &area,
                                                 const cv::Mat &grey, const cv::Mat &toView) const;
    // The search mask over the area, at the detection picture's size; empty
    // without a mask.
    cv::Mat detectionMask(const cv::Size &pictureSize, const cv::Rect &area, const cv::Size &size,
                          const cv::Mat &toView) const;
    // One picture's search for plate rows.
    struct RowSearch {
        const cv::Mat &grey;  // the area searched
        const cv::Mat &small; // the same at the detection size
        const cv::Mat &mask;  // at the detection size; empty for none
        double toPicture;     // detection size to the area's pixels
        const cv::Rect &area;
        cv::Size picture; // the whole picture's (or its straightened view's) size
    };
    // The rows of dark characters, or of light ones (read from inverted),
    // found and read.
    std::vector<ClassifiedRow> readRows(const RowSearch &search, const cv::Mat &inverted, bool light) const;
    // Whether any of the rows reads as a clear plate.
    bool anyClearPlate(const std::vector<ClassifiedRow> &rows) const;
    // The candidate's row cut into glyphs and classified, with the row
    // followed on past a character the cut split (the segmenter's); none
    // too short for a plate.
    std::vector<ClassifiedRow> prepareRows(const cv::Mat &grey, const PlateCandidate &candidate,
                                           double toPicture) const;
    // The learned reader's columns for every row, in one batch; empty for a
    // row it cannot cut out.
    std::vector<cv::Mat> columnsOf(std::span<const ClassifiedRow> rows, const cv::Mat &grey,
                                   const cv::Mat &inverted, bool wide) const;
    // The same, kept in the rows (wideColumns for the wide framing).
    void readColumns(std::span<ClassifiedRow> rows, const cv::Mat &grey, const cv::Mat &inverted,
                     bool wide) const;
    // The learned reader's reading of the best-ranked rows, the others
    // dropped.
    void readLearnedRows(std::vector<ClassifiedRow> &rows, const cv::Mat &grey, const cv::Mat &inverted,
                         const cv::Rect &area) const;
    // The learned reader's reading of the rows: columns, narrowed rows read
    // again, readings; rows it cannot read are dropped.
    void readLearned(std::vector<ClassifiedRow> &rows, const cv::Mat &grey, const cv::Mat &inverted,
                     const cv::Rect &area) const;
    // Narrows the rows much longer than the characters the reader sees in
    // them to those characters, and reads them again; false when none was.
    bool narrowRows(std::vector<ClassifiedRow> &rows, const cv::Mat &grey, const cv::Mat &inverted) const;
    // In a picture where no row reads as a clear plate, a row the reader
    // reads poorly may hold more than the plate (a sticker, the bolts, the
    // frame) where the reader's own columns did not tell: the part where the
    // glyph classifier read characters, and the row without an odd blob at
    // its ends, are read again, and the better-ranked reading stays.
    void rereadParts(std::vector<ClassifiedRow> &rows, const cv::Mat &grey, const cv::Mat &inverted,
                     const cv::Rect &area) const;
    // The row with only the given glyphs, to be read again.
    ClassifiedRow withGlyphs(ClassifiedRow row, const std::vector<std::size_t> &kept) const;
    // Each row's cut followed on past a split character is read too, in one
    // batch; the better-ranked of the two stays, or the followed-on one where
    // it reads the row's own reading and more and fits a format.
    void readFollowedOn(std::vector<ClassifiedRow> &rows, const cv::Mat &grey, const cv::Mat &inverted,
                        const cv::Rect &area) const;
    // Reads other cuts of rows (others[k] of rows[of[k]]) in one batch; a cut
    // takes its row's place where it ranks higher, or where alsoKeeps(cut,
    // row) holds.
    void readInstead(std::vector<ClassifiedRow> &rows, std::vector<ClassifiedRow> &others,
                     const std::vector<std::size_t> &of, const cv::Mat &grey, const cv::Mat &inverted,
                     const cv::Rect &area,
                     bool (*alsoKeeps)(const ClassifiedRow &, const ClassifiedRow &) = nullptr) const;
    // The scorer's verdict on the row kept in it; false, the row unchanged,
    // when the row gives no reading.
    bool rescore(ClassifiedRow &row, const cv::Rect &area) const;
    // Adds the plate-like rows, best ranked first, to the answer.
    void reportPlates(std::vector<ClassifiedRow> &rows, Response &response) const;

    EngineConfig m_config;
    PlatePatterns m_patterns;
    GlyphClassifier m_classifier;
    RowReader m_rowReader;
    RowScorer m_scorer{m_config, m_patterns, m_rowReader};
    PlateDetector m_detector;
    PlateSegmenter m_segmenter;
    std::string m_runtimeDir;
    std::optional<Prewarp> m_prewarp;
    cv::Mat m_mask;             // CV_8U, 255 = search
    std::string m_dataError;    // why the runtime data did not load
    std::string m_settingError; // why the latest country or prewarp was refused
    bool m_configLoaded = false;
    bool m_dataLoaded = false;
    bool m_countryLoaded = false;
    bool m_detectRegion = false;
    mutable std::mutex m_callMutex;
};

} // namespace alpr
