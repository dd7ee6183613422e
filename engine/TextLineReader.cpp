/*
 * Lays the glyph images out as one printed line, runs Tesseract's single-line LSTM recogniser over
 * it, and maps each recognised symbol back to the glyph whose slot holds its box's centre, turning
 * the symbol's confidence into a score row. read returns nothing until load has succeeded. Each
 * read sets the image, recognises, walks the symbols and clears Tesseract's results on every way
 * out. Any mismatch between symbols and glyphs yields no scores at all.
 */
#include "TextLineReader.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <mutex>

namespace alpr
{
namespace
{

constexpr int kLineHeight = 32; // character height handed to Tesseract
// White margin on every side of the laid-out line.
constexpr int kPad = 12;

// Tesseract and Leptonica report through process-wide channels; both are
// sent nowhere once, before the first instance starts.
void silenceOnce()
{
    // call_once keeps the silencing to a single run even when several instances load at the same
    // time.
    static std::once_flag once;
    std::call_once(once, [] {
        setMsgSeverity(L_SEVERITY_NONE);
        tesseract::TessBaseAPI probe;
#ifdef _WIN32
        probe.SetVariable("debug_file", "NUL");
#else
        probe.SetVariable("debug_file", "/dev/null");
#endif
    });
}

// The glyphs laid out on a clean white line, a fixed gap apart.
struct GlyphLine {
    cv::Mat picture;
    std::vector<int> starts; // of each glyph
    std::vector<int> widths;
};

// A quarter of the line height, 8 pixels; half of it on each side of a glyph widens that glyph's
// slot in scoresOf.
constexpr int kGap = kLineHeight / 4;

GlyphLine layOut(const std::vector<cv::Mat> &glyphs)
{
    GlyphLine line;
    std::vector<cv::Mat> scaled;
    int x = kPad;
    for (const cv::Mat &g : glyphs) {
        // Each glyph is scaled to 32 pixels high, keeping its aspect: a glyph 64 rows by 40
        // columns gets k = 0.5 and becomes 20 by 32; the width never drops below 1.
        const double k = static_cast<double>(kLineHeight) / g.rows;
        cv::Mat s;
        cv::resize(g, s, cv::Size(std::max(1, static_cast<int>(g.cols * k)), kLineHeight), 0, 0,
                   cv::INTER_AREA);
        line.starts.push_back(x);
        line.widths.push_back(s.cols);
        x += s.cols + kGap;
        scaled.push_back(s);
    }
    // x ends one gap past the last glyph, so that gap is taken back and the right margin added:
    // glyphs 20 and 18 wide give x = 12 → 40 → 66, a width of 66 − 8 + 12 = 70 and a height of 56.
    line.picture = cv::Mat(kLineHeight + 2 * kPad, x - kGap + kPad, CV_8U, cv::Scalar(255));
    for (std::size_t i = 0; i < scaled.size(); ++i) {
        cv::Mat target = line.picture(cv::Rect(line.starts[i], kPad, scaled[i].cols, kLineHeight));
        // Glyph pixels brighter than 127 are painted black, so ink given as bright values ends up
        // black on the white line.
        target.setTo(0, scaled[i] > 127);
    }
    return line;
}

// One score row per glyph from Tesseract's symbols, or nothing unless each
// glyph got exactly one character.
std::optional<std::vector<ClassScores>> scoresOf(tesseract::ResultIterator &it, const GlyphLine &line)
{
    const std::size_t count = line.starts.size();
    std::vector<ClassScores> out(count);
    std::vector<bool> filled(count, false);
    std::size_t symbols = 0;
    do {
        std::unique_ptr<char[]> text(it.GetUTF8Text(tesseract::RIL_SYMBOL));
        // Empty symbols are skipped and do not count towards the glyph total.
        if (!text || !text[0])
            continue;
        ++symbols;
        // A character outside kGlyphClasses has no score column, so it spoils the whole reading.
        const auto pos = kGlyphClasses.find(text[0]);
        int left = 0, top = 0, right = 0, bottom = 0;
        if (pos == std::string_view::npos ||
            !it.BoundingBox(tesseract::RIL_SYMBOL, &left, &top, &right, &bottom))
            return std::nullopt;
        // A glyph starting at 12 and 20 wide takes centres 8 to 35; the next glyph's slot starts
        // at 36, so the slots never overlap.
        const int centre = (left + right) / 2;
        std::size_t slot = count;
        for (std::size_t i = 0; i < count; ++i)
            if (centre >= line.starts[i] - kGap / 2 && centre < line.starts[i] + line.widths[i] + kGap / 2)
                slot = i;
        // A centre between slots, or a second symbol in a slot already taken, means the reading
        // does not line up with the glyphs.
        if (slot == count || filled[slot])
            return std::nullopt;
        filled[slot] = true;
        // The clamp keeps any class from becoming certain or impossible; the rest is shared
        // evenly, so a Tesseract confidence of 90 gives 0.9 to its class and 0.1 split over all
        // the others.
        const float confidence = std::clamp(it.Confidence(tesseract::RIL_SYMBOL) / 100.0f, 0.05f, 0.97f);
        ClassScores &s = out[slot];
        s.fill((1.0f - confidence) / (kGlyphClassCount - 1));
        s[pos] = confidence;
    } while (it.Next(tesseract::RIL_SYMBOL));
    // Each glyph must have exactly one symbol: no extra symbols and no empty slots.
    if (symbols != count || std::find(filled.begin(), filled.end(), false) != filled.end())
        return std::nullopt;
    return out;
}

} // namespace

TextLineReader::TextLineReader() = default;

TextLineReader::~TextLineReader()
{
    // End releases Tesseract's own resources before the pointer deletes the object.
    if (m_api)
        m_api->End();
}

bool TextLineReader::load(const std::string &tessdataDir)
{
    silenceOnce();
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    // A null data path lets Tesseract look in its default folder; Init returns nonzero on failure.
    if (api->Init(tessdataDir.empty() ? nullptr : tessdataDir.c_str(), "eng", tesseract::OEM_LSTM_ONLY) != 0)
        return false;
    api->SetPageSegMode(tesseract::PSM_SINGLE_LINE);
    // The whitelist limits output to the glyph classes, and turning off both dictionaries keeps
    // word lists from pulling plate strings towards words.
    api->SetVariable("tessedit_char_whitelist", std::string(kGlyphClasses).c_str());
    api->SetVariable("load_system_dawg", "0");
    api->SetVariable("load_freq_dawg", "0");
    // m_api is set only after a complete set-up, so read sees either no engine or a ready one.
    m_api = std::move(api);
    return true;
}

std::optional<std::vector<ClassScores>> TextLineReader::read(const std::vector<cv::Mat> &glyphs) const
{
    if (!m_api || glyphs.empty())
        return std::nullopt;
    const GlyphLine line = layOut(glyphs);
    // One byte per pixel; the matrix step is passed as the row stride.
    m_api->SetImage(line.picture.data, line.picture.cols, line.picture.rows, 1,
                    static_cast<int>(line.picture.step));
    // The laid-out picture carries no resolution, so one is given explicitly.
    m_api->SetSourceResolution(300);
    // Clearing on every return path, failed recognition included, leaves no results behind for the
    // next read.
    struct ClearAtExit {
        tesseract::TessBaseAPI *api;
        ~ClearAtExit() { api->Clear(); }
    } clear{m_api.get()};
    if (m_api->Recognize(nullptr) != 0)
        return std::nullopt;
    std::unique_ptr<tesseract::ResultIterator> it(m_api->GetIterator());
    if (!it)
        return std::nullopt;
    return scoresOf(*it, line);
}

} // namespace alpr
