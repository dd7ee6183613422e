#pragma once

#include "GlyphFeatures.h"
#include "Pipeline.h"

#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace alpr
{

// Nearest-neighbour character classifier over glyphs that the build renders
// from fonts (runtime_data/ocr/glyphs.bin). Read-only after load, so one
// instance may serve any number of readers.
class GlyphClassifier
{
public:
    bool load(const std::string &path);
    bool isLoaded() const { return !m_samples.empty(); }

    // One score row per feature row; nearest, when given, receives each
    // row's squared distance to the closest sample of any class (how much
    // the blob looks like a character at all).
    std::vector<ClassScores> classify(const cv::Mat &features, std::vector<float> *nearest = nullptr) const;

    std::size_t memoryBytes() const { return m_samples.total() * m_samples.elemSize(); }

private:
    cv::Mat m_mean;            // 1 x F, feature mean
    cv::Mat m_basis;           // D x F, principal directions
    cv::Mat m_samples;         // N x D, CV_32F, projected
    cv::Mat m_sampleNorms;     // 1 x N, squared lengths
    std::vector<int> m_labels; // class of each sample
};

// Writes a sample file that GlyphClassifier::load reads: the feature rows
// are reduced to their `dimensions` principal components first, which keeps
// nearly all of their spread and makes comparing several times cheaper.
bool saveGlyphSamples(const std::string &path, const cv::Mat &samples, const std::vector<int> &labels,
                      int dimensions);

} // namespace alpr
