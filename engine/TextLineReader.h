#pragma once

#include "GlyphClassifier.h"

#include <opencv2/core.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tesseract
{
class TessBaseAPI;
}

namespace alpr
{

// Second reader: Tesseract's line recogniser over the cleaned characters
// (black on white, evenly spaced). Its reading is turned into per-position
// scores so it can vote beside the glyph classifier.
class TextLineReader
{
public:
    TextLineReader();
    ~TextLineReader();
    TextLineReader(const TextLineReader &) = delete;
    TextLineReader &operator=(const TextLineReader &) = delete;

    // tessdataDir empty: Tesseract's default folder.
    bool load(const std::string &tessdataDir);

    // One score row per glyph, or nothing when Tesseract did not find exactly
    // one character per glyph.
    std::optional<std::vector<ClassScores>> read(const std::vector<cv::Mat> &glyphs) const;

private:
    std::unique_ptr<tesseract::TessBaseAPI> m_api;
};

} // namespace alpr
