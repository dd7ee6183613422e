#include "RowReader.h"

#include "Utf8Path.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

namespace alpr
{
namespace
{

constexpr char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr double kMinDeviation = 8.0; // grey levels: keeps a flat crop flat
constexpr double kEndRoom = 0.5;      // character heights: half a character and a gap
constexpr double kLastRoom = 0.8;     // after the last character: a character and a gap

// A row's sides: along its characters and across them (TL -> TR, TL -> BL).
struct RowSides {
    cv::Point2f along, across;
    float length, height;
};

RowSides sidesOf(const std::array<cv::Point2f, 4> &row)
{
    const cv::Point2f along = row[1] - row[0], across = row[3] - row[0];
    return {along, across, std::hypot(along.x, along.y), std::hypot(across.x, across.y)};
}

// Standardised as the training script does: zero mean, unit deviation.
cv::Mat standardise(const cv::Mat &crop)
{
    cv::Scalar mean, deviation;
    cv::meanStdDev(crop, mean, deviation);
    cv::Mat out;
    crop.convertTo(out, CV_32F, 1.0 / std::max(deviation[0], kMinDeviation),
                   -mean[0] / std::max(deviation[0], kMinDeviation));
    return out;
}

} // namespace

int readerClassOf(char c)
{
    const char *at = std::find(kAlphabet, kAlphabet + 36, c);
    return at == kAlphabet + 36 ? 0 : static_cast<int>(at - kAlphabet) + 1;
}

char readerCharacterOf(int cls)
{
    return cls >= 1 && cls <= 36 ? kAlphabet[cls - 1] : '?';
}

bool RowReader::load(const std::string &modelFile)
{
    m_loaded = false;
    try {
        // Read here rather than by OpenCV, which opens a narrow path.
        std::ifstream in(utf8Path(modelFile), std::ios::binary);
        const std::vector<char> model{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (!in || model.empty()) {
            m_error = modelFile + ": cannot be read";
            return false;
        }
        m_net = cv::dnn::readNetFromONNX(model.data(), model.size());
        m_net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
        // A dry run proves the network runs and has the expected output.
        const std::vector<cv::Mat> out = read({cv::Mat(kInputHeight, kInputWidth, CV_8U, cv::Scalar(128))});
        if (out.size() != 1 || out[0].cols != kClasses || out[0].rows < 8) {
            m_error = modelFile + ": not a row reader (unexpected output shape)";
            return false;
        }
    } catch (const cv::Exception &e) {
        m_error = modelFile + ": " + e.msg;
        return false;
    }
    m_loaded = true;
    m_error.clear();
    return true;
}

cv::Mat RowReader::cutRow(const cv::Mat &grey, const std::array<cv::Point2f, 4> &row, Framing framing)
{
    const auto [along, across, length, height] = sidesOf(row);
    if (height < 1 || length < 1)
        return {};
    const cv::Point2f u = along * (framing.side * height / length);
    const cv::Point2f v = across * framing.top;
    cv::Point2f quad[4] = {row[0] - u - v, row[1] + u - v, row[2] + u + v, row[3] - u + v};

    // Large rows are first scaled down, so the warp does not skip pixels.
    cv::Rect box = cv::boundingRect(std::vector<cv::Point2f>(quad, quad + 4));
    box &= cv::Rect(0, 0, grey.cols, grey.rows);
    if (box.area() == 0)
        return {};
    cv::Mat source = grey(box);
    double scale = 1.0;
    const double outHeight = height * (1 + 2 * framing.top);
    if (outHeight > 2.0 * kInputHeight) {
        scale = 2.0 * kInputHeight / outHeight;
        cv::resize(grey(box), source, cv::Size(), scale, scale, cv::INTER_AREA);
    }
    for (cv::Point2f &p : quad)
        p = (p - cv::Point2f(static_cast<float>(box.x), static_cast<float>(box.y))) *
            static_cast<float>(scale);
    const cv::Point2f target[4] = {{0, 0}, {kInputWidth, 0}, {kInputWidth, kInputHeight}, {0, kInputHeight}};
    cv::Mat crop;
    cv::warpPerspective(source, crop, cv::getPerspectiveTransform(quad, target),
                        cv::Size(kInputWidth, kInputHeight), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    return crop;
}

std::optional<std::pair<double, double>> RowReader::characterSpan(const cv::Mat &columns,
                                                                  const std::array<cv::Point2f, 4> &row,
                                                                  Framing framing, int minCharacters)
{
    const RowSides sides = sidesOf(row);
    const double height = sides.height, length = sides.length;
    if (height < 1 || length < 1 || columns.rows == 0)
        return std::nullopt;
    // A column sees a character where a character is likelier than the blank.
    int first = -1, last = -1, seen = 0;
    for (int t = 0; t < columns.rows; ++t) {
        const float *p = columns.ptr<float>(t);
        if (*std::max_element(p + 1, p + columns.cols) <= p[0])
            continue;
        if (last < 0 || last != t - 1)
            ++seen;
        first = first < 0 ? t : first;
        last = t;
    }
    if (seen < minCharacters)
        return std::nullopt;
    // The reader marks a character in its left part more often than in its
    // right: the last one may reach nearly a character's width past its
    // column.
    return std::pair(rowShare(first - 0.5, columns.rows, row, framing) - kEndRoom * height / length,
                     rowShare(last + 0.5, columns.rows, row, framing) + kLastRoom * height / length);
}

double RowReader::rowShare(double column, int columns, const std::array<cv::Point2f, 4> &row, Framing framing)
{
    // Column t covers the crop's share t / columns .. (t + 1) / columns,
    // and the crop spans the row with side margins of framing.side heights.
    const RowSides sides = sidesOf(row);
    const double height = sides.height, length = std::max(1.0f, sides.length);
    const double margin = framing.side * height / length;
    return -margin + (column + 0.5) / std::max(1, columns) * (1 + 2 * margin);
}

std::vector<cv::Mat> RowReader::read(const std::vector<cv::Mat> &crops) const
{
    std::vector<cv::Mat> inputs;
    for (const cv::Mat &c : crops)
        inputs.push_back(standardise(c));
    if (inputs.empty())
        return {};
    m_net.setInput(cv::dnn::blobFromImages(inputs));
    const cv::Mat out = m_net.forward(); // N x classes x 1 x columns
    if (out.dims != 4 || out.size[0] != static_cast<int>(crops.size()))
        return {};
    const int classes = out.size[1], columns = out.size[3];
    std::vector<cv::Mat> result;
    for (int n = 0; n < out.size[0]; ++n) {
        // classes x columns -> columns x classes, then a softmax per column.
        const cv::Mat scores(classes, columns, CV_32F, const_cast<float *>(out.ptr<float>(n)));
        cv::Mat p = scores.t();
        for (int t = 0; t < p.rows; ++t) {
            float *row = p.ptr<float>(t);
            const float top = *std::max_element(row, row + classes);
            float sum = 0;
            for (int k = 0; k < classes; ++k)
                sum += row[k] = std::exp(row[k] - top);
            for (int k = 0; k < classes; ++k)
                row[k] /= sum;
        }
        result.push_back(p);
    }
    return result;
}

} // namespace alpr
