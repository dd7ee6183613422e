/*
 * Keeps a labelled glyph sample set reduced by principal component analysis and classifies feature
 * rows by nearest neighbours. saveGlyphSamples fits the components to raw feature rows and writes,
 * in order, the tag, the mean, the basis, the projected samples and one label byte per sample.
 * load reads that same order back and refuses sizes that disagree with glyphFeatureLength or
 * labels outside the class range. classify centres and projects each query the same way, then
 * turns distances to each class's nearest samples into probabilities.
 */
#include "GlyphClassifier.h"

#include "Utf8Path.h"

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

// Written first by saveGlyphSamples and compared byte for byte by load, so a file of another
// layout is refused before any size is read.
constexpr char kMagic[8] = {'M', 'V', 'G', 'L', 'Y', 'P', 'H', '2'};
// Softness of the distance-to-probability mapping: distances are squared
// lengths between unit-scaled feature rows.
constexpr float kTemperature = 0.06f;

} // namespace

namespace
{

// Layout: rows and columns as 32-bit integers, then rows x cols floats in one block; a matrix that
// is not continuous is copied first so one write covers it.
bool writeMat(std::ofstream &out, const cv::Mat &m)
{
    const std::int32_t rows = m.rows, cols = m.cols;
    out.write(reinterpret_cast<const char *>(&rows), sizeof rows);
    out.write(reinterpret_cast<const char *>(&cols), sizeof cols);
    const cv::Mat c = m.isContinuous() ? m : m.clone();
    out.write(reinterpret_cast<const char *>(c.ptr<float>(0)),
              static_cast<std::streamsize>(c.total() * sizeof(float)));
    return static_cast<bool>(out);
}

// Rows and columns are capped before allocating, so a damaged header cannot ask for a huge matrix;
// any short read or bad size gives an empty matrix.
cv::Mat readMat(std::ifstream &in, int maxRows, int maxCols)
{
    std::int32_t rows = 0, cols = 0;
    if (!in.read(reinterpret_cast<char *>(&rows), sizeof rows) ||
        !in.read(reinterpret_cast<char *>(&cols), sizeof cols))
        return {};
    if (rows <= 0 || cols <= 0 || rows > maxRows || cols > maxCols)
        return {};
    cv::Mat m(rows, cols, CV_32F);
    if (!in.read(reinterpret_cast<char *>(m.ptr<float>(0)),
                 static_cast<std::streamsize>(m.total() * sizeof(float))))
        return {};
    return m;
}

} // namespace

bool saveGlyphSamples(const std::string &path, const cv::Mat &samples, const std::vector<int> &labels,
                      int dimensions)
{
    if (samples.type() != CV_32F || samples.rows != static_cast<int>(labels.size()) || samples.empty())
        return false;
    const cv::PCA pca(samples, cv::noArray(), cv::PCA::DATA_AS_ROW, std::min(dimensions, samples.cols));
    const cv::Mat projected = pca.project(samples);
    std::ofstream out(utf8Path(path), std::ios::binary);
    out.write(kMagic, sizeof kMagic);
    writeMat(out, pca.mean);
    writeMat(out, pca.eigenvectors);
    writeMat(out, projected);
    for (const int l : labels) {
        const auto b = static_cast<std::uint8_t>(l);
        out.write(reinterpret_cast<const char *>(&b), 1);
    }
    return static_cast<bool>(out);
}

bool GlyphClassifier::load(const std::string &path)
{
    // Cleared first so that any early return leaves isLoaded false; the members are filled only
    // after every check has passed.
    m_samples.release();
    m_labels.clear();
    std::ifstream in(utf8Path(path), std::ios::binary);
    char magic[8] = {};
    if (!in.read(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof kMagic) != 0)
        return false;
    const int features = glyphFeatureLength();
    const cv::Mat mean = readMat(in, 1, features);
    const cv::Mat basis = readMat(in, features, features);
    const cv::Mat samples = readMat(in, 1000000, features);
    // An empty matrix from readMat has zero columns, so this one test also catches each failed
    // read.
    if (mean.cols != features || basis.cols != features || samples.cols != basis.rows)
        return false;
    std::vector<std::uint8_t> labels(static_cast<std::size_t>(samples.rows));
    if (!in.read(reinterpret_cast<char *>(labels.data()), samples.rows))
        return false;
    for (const auto l : labels)
        if (l >= kGlyphClassCount)
            return false;
    m_labels.assign(labels.begin(), labels.end());
    // Squared length of each stored sample: a column of row sums, turned into 1 x N so classify
    // reads it through one pointer; it is the |s|² term of |f - s|² = |f|² + |s|² - 2 f·s.
    cv::reduce(samples.mul(samples), m_sampleNorms, 1, cv::REDUCE_SUM);
    m_sampleNorms = m_sampleNorms.t();
    m_mean = mean;
    m_basis = basis;
    m_samples = samples;
    return true;
}

std::vector<ClassScores> GlyphClassifier::classify(const cv::Mat &features, std::vector<float> *nearest) const
{
    std::vector<ClassScores> out;
    if (features.empty() || m_samples.empty() || features.cols != m_mean.cols)
        return out;
    cv::Mat centred = features - cv::repeat(m_mean, features.rows, 1);
    cv::Mat projected;
    cv::gemm(centred, m_basis, 1.0, cv::noArray(), 0.0, projected, cv::GEMM_2_T); // M x D
    cv::Mat products;
    cv::gemm(projected, m_samples, 1.0, cv::noArray(), 0.0, products, cv::GEMM_2_T); // M x N
    for (int r = 0; r < features.rows; ++r) {
        const float featureNorm = static_cast<float>(projected.row(r).dot(projected.row(r)));
        // Two nearest samples per class, averaged: steadier than one.
        std::array<float, kGlyphClassCount> best1, best2;
        best1.fill(std::numeric_limits<float>::max());
        best2.fill(std::numeric_limits<float>::max());
        const float *p = products.ptr<float>(r);
        const float *norms = m_sampleNorms.ptr<float>(0);
        for (int i = 0; i < m_samples.rows; ++i) {
            // Squared distance by that expansion: a query of squared length 2, a sample of 3 and a
            // dot product of 2 give 2 + 3 - 4 = 1.
            const float dist = featureNorm + norms[i] - 2 * p[i];
            const int c = m_labels[static_cast<std::size_t>(i)];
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
            // A class with a single sample uses that one distance; a class with none keeps the
            // float maximum and so scores next to nothing.
            dist[c] = best2[c] == std::numeric_limits<float>::max() ? best1[c] : 0.5f * (best1[c] + best2[c]);
            lowest = std::min(lowest, dist[c]);
        }
        if (nearest) {
            // What the principal components leave out of the glyph counts
            // too: a blob unlike every character lies far off their span.
            const double total = centred.row(r).dot(centred.row(r));
            // The basis rows are orthonormal, so the centred row's squared length less its
            // projected squared length is its squared distance from their span; max keeps rounding
            // from going below zero.
            const float residual = static_cast<float>(std::max(0.0, total - featureNorm));
            nearest->push_back(*std::min_element(best1.begin(), best1.end()) + residual);
        }
        float sum = 0;
        for (int c = 0; c < kGlyphClassCount; ++c) {
            // Shifted by the lowest distance so the best class gets exp(0) = 1 before normalising;
            // a class 0.06 farther off gets e^-1, about 0.37 of that weight.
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
