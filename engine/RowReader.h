#pragma once

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace alpr
{

// The learned row reader: a small convolutional network (made by
// scripts/train-reader) that reads a straightened row of plate characters
// without cutting it into characters. For each of its columns it gives the
// probabilities of the CTC blank and of the 36 plate characters.
class RowReader
{
public:
    static constexpr int kInputHeight = 48;
    static constexpr int kInputWidth = 160;
    static constexpr int kClasses = 37; // blank, then 0-9 and A-Z

    // False, with the reason in error(), when the file is missing, is not a
    // network OpenCV can run or does not give one score per class and column.
    bool load(const std::string &modelFile);
    bool isLoaded() const { return m_loaded; }
    const std::string &error() const { return m_error; }

    // The margin cut around the characters' box, in character heights.
    struct Framing {
        float side;
        float top;
    };
    // As the reader was taught: room for a character the detector missed at
    // either end, and the plate's edge above and below.
    static constexpr Framing kTaught{0.4f, 0.25f};
    // Wider along the row and tighter across it: a second view of the same
    // row, which sees a character the taught framing cuts at an end and
    // less of the text above and below.
    static constexpr Framing kWide{0.7f, 0.15f};

    // The reader's input cut from the picture: the quadrilateral row (TL, TR,
    // BR, BL: the characters' box) with a margin around it, straightened.
    static cv::Mat cutRow(const cv::Mat &grey, const std::array<cv::Point2f, 4> &row,
                          Framing framing = kTaught);

    // The part of the row in which the reader sees characters, from its
    // columns for a crop cut with the framing: fractions of the row's length
    // (0 is its start, 1 its end, the margins lie beyond), with room for
    // half a character and a gap at both ends. Empty when it sees fewer than
    // minCharacters.
    static std::optional<std::pair<double, double>> characterSpan(const cv::Mat &columns,
                                                                  const std::array<cv::Point2f, 4> &row,
                                                                  Framing framing, int minCharacters);

    // Where along the row (0 is its start, 1 its end) the middle of column
    // (0 to columns - 1, fractions allowed) of a crop cut with the framing lies.
    static double rowShare(double column, int columns, const std::array<cv::Point2f, 4> &row,
                           Framing framing);

    // One matrix per crop: columns x kClasses probabilities (CV_32F), each row
    // summing to one.
    std::vector<cv::Mat> read(const std::vector<cv::Mat> &crops) const;

private:
    mutable cv::dnn::Net m_net; // forward() is not const
    bool m_loaded = false;
    std::string m_error;
};

// The class a character stands for in the reader's output; 0 for the blank
// or any other character.
int readerClassOf(char c);
char readerCharacterOf(int cls);

} // namespace alpr
