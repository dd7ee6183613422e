#include "GlyphClassifier.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>

namespace alpr
{
namespace
{

constexpr char kMagic[8] = {'M', 'V', 'G', 'L', 'Y', 'P', 'H', '1'};
// Softness of the distance-to-probability mapping: distances are squared
// lengths between unit-scaled feature rows.
constexpr float kTemperature = 0.06f;

} // namespace

bool saveGlyphSamples(const std::string &path, const cv::Mat &samples, const std::vector<int> &labels)
{
    if (samples.type() != CV_32F || samples.rows != static_cast<int>(labels.size()) ||
        !samples.isContinuous())
        return false;
    std::ofstream out(path, std::ios::binary);
    const std::int32_t n = samples.rows, d = samples.cols;
    out.write(kMagic, sizeof kMagic);
    out.write(reinterpret_cast<const char *>(&n), sizeof n);
    out.write(reinterpret_cast<const char *>(&d), sizeof d);
    out.write(reinterpret_cast<const char *>(samples.ptr<float>(0)),
              static_cast<std::streamsize>(samples.total() * sizeof(float)));
    for (const int l : labels) {
        const auto b = static_cast<std::uint8_t>(l);
        out.write(reinterpret_cast<const char *>(&b), 1);
    }
    return static_cast<bool>(out);
}

bool GlyphClassifier::load(const std::string &path)
{
    samples_.release();
    labels_.clear();
    std::ifstream in(path, std::ios::binary);
    char magic[8] = {};
    std::int32_t n = 0, d = 0;
    if (!in.read(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof kMagic) != 0)
        return false;
    if (!in.read(reinterpret_cast<char *>(&n), sizeof n) || !in.read(reinterpret_cast<char *>(&d), sizeof d))
        return false;
    if (n <= 0 || n > 1000000 || d != glyphFeatureLength())
        return false;
    cv::Mat samples(n, d, CV_32F);
    std::vector<std::uint8_t> labels(static_cast<std::size_t>(n));
    if (!in.read(reinterpret_cast<char *>(samples.ptr<float>(0)),
                 static_cast<std::streamsize>(samples.total() * 4)) ||
        !in.read(reinterpret_cast<char *>(labels.data()), n))
        return false;
    for (const auto l : labels)
        if (l >= kGlyphClassCount)
            return false;
    labels_.assign(labels.begin(), labels.end());
    cv::reduce(samples.mul(samples), sampleNorms_, 1, cv::REDUCE_SUM);
    sampleNorms_ = sampleNorms_.t();
    samples_ = samples;
    return true;
}

std::vector<ClassScores> GlyphClassifier::classify(const cv::Mat &features, std::vector<float> *nearest) const
{
    std::vector<ClassScores> out;
    if (features.empty() || samples_.empty())
        return out;
    cv::Mat products;
    cv::gemm(features, samples_, 1.0, cv::noArray(), 0.0, products, cv::GEMM_2_T); // M x N
    for (int r = 0; r < features.rows; ++r) {
        const float featureNorm = static_cast<float>(features.row(r).dot(features.row(r)));
        // Two nearest samples per class, averaged: steadier than one.
        std::array<float, kGlyphClassCount> best1, best2;
        best1.fill(std::numeric_limits<float>::max());
        best2.fill(std::numeric_limits<float>::max());
        const float *p = products.ptr<float>(r);
        const float *norms = sampleNorms_.ptr<float>(0);
        for (int i = 0; i < samples_.rows; ++i) {
            const float dist = featureNorm + norms[i] - 2 * p[i];
            const int c = labels_[static_cast<std::size_t>(i)];
            if (dist < best1[c]) {
                best2[c] = best1[c];
                best1[c] = dist;
            } else if (dist < best2[c]) {
                best2[c] = dist;
            }
        }
        ClassScores scores{};
        float lowest = std::numeric_limits<float>::max();
        std::array<float, kGlyphClassCount> dist{};
        for (int c = 0; c < kGlyphClassCount; ++c) {
            dist[c] = best2[c] == std::numeric_limits<float>::max() ? best1[c] : 0.5f * (best1[c] + best2[c]);
            lowest = std::min(lowest, dist[c]);
        }
        if (nearest)
            nearest->push_back(*std::min_element(best1.begin(), best1.end()));
        float sum = 0;
        for (int c = 0; c < kGlyphClassCount; ++c) {
            scores[c] = std::exp(-(dist[c] - lowest) / kTemperature);
            sum += scores[c];
        }
        for (float &s : scores)
            s /= sum;
        out.push_back(scores);
    }
    return out;
}

} // namespace alpr
