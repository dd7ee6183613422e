/*
 * Reads the engine's "key = value" settings file into an EngineConfig that starts from its
 * defaults. load reads the file line by line and skips blank lines, lines opening with ';' or '#',
 * section headers opening with '[', and lines without '='. For each remaining line it trims the
 * key and the value, lowercases the key, and hands both to applySetting. A numeric value goes
 * through readNumber, which leaves the default in place unless the whole text parses. A bad line
 * therefore never fails the load; only a file that cannot be opened gives no config.
 */
#include "EngineConfig.h"

#include "Utf8Path.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <type_traits>

namespace alpr
{
namespace
{

// Empty or whitespace-only input gives an empty string; otherwise the span from the first to the
// last non-space character, so "  a b \r" gives "a b".
std::string trim(std::string_view s)
{
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(first, last - first + 1));
}

// The target changes only when from_chars consumes the whole text: "12px", " 12", an empty value
// or an out-of-range number leave it as it was.
template <typename T> void readNumber(const std::string &text, T &target, T low, T high)
{
    T value{};
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size())
        return;
    // "nan" and "inf" parse, but no setting has a meaning for them.
    if constexpr (std::is_floating_point_v<T>) {
        if (!std::isfinite(value))
            return;
    }
    // Parsed values are clamped rather than refused: "9000" for max_detection_input_width gives
    // 8192, and "0" for max_plate_candidates gives 1.
    target = std::clamp(value, low, high);
}

// Sets the key's member of config from the value; unknown keys and
// malformed values leave it as it is.
void applySetting(EngineConfig &config, const std::string &key, const std::string &value)
{
    // Keys arrive already lowercased and trimmed; a key no branch matches is dropped. The two
    // boolean keys become true only for exactly "1" or "true", and any other value, "yes" or
    // "TRUE" included, sets them false instead of leaving them.
    if (key == "max_detection_input_width")
        readNumber(value, config.maxDetectionWidth, 64, 8192);
    else if (key == "max_detection_input_height")
        readNumber(value, config.maxDetectionHeight, 64, 8192);
    else if (key == "min_reading_side")
        readNumber(value, config.minReadingSide, 0, 4096);
    else if (key == "max_plate_candidates")
        readNumber(value, config.maxPlateCandidates, 1, 50);
    else if (key == "max_plates_per_picture")
        readNumber(value, config.maxPlatesPerPicture, 1, 50);
    else if (key == "min_plate_confidence")
        readNumber(value, config.minPlateConfidence, 0.0, 100.0);
    else if (key == "min_plate_characters")
        readNumber(value, config.minPlateCharacters, 1, 20);
    else if (key == "min_clear_confidence")
        readNumber(value, config.minClearConfidence, 0.0, 100.0);
    else if (key == "max_character_height_deviation")
        readNumber(value, config.maxHeightDeviation, 0.0, 1.0);
    else if (key == "max_baseline_deviation")
        readNumber(value, config.maxBaselineDeviation, 0.0, 1.0);
    else if (key == "max_character_gap")
        readNumber(value, config.maxCharacterGap, 0.0, 10.0);
    else if (key == "min_character_width")
        readNumber(value, config.minCharacterWidth, 0.0, 2.0);
    else if (key == "max_glyph_distance")
        readNumber(value, config.maxGlyphDistance, 0.0, 100.0);
    else if (key == "max_caption_height")
        readNumber(value, config.maxCaptionHeight, 0.0, 1.0);
    else if (key == "ocr_reader_model")
        config.readerModel = value;
    else if (key == "ocr_off_format_weight")
        readNumber(value, config.reading.offFormatWeight, 0.0, 1.0);
    else if (key == "ocr_reader_rows")
        readNumber(value, config.reading.readerRows, 1, 50);
    else if (key == "ocr_reader_wide_view")
        config.reading.readerWideView = value == "1" || value == "true";
    else if (key == "ocr_loose_format_weight")
        readNumber(value, config.reading.looseFormatWeight, 0.0, 1.0);
    else if (key == "loose_format_matches_template")
        config.reading.looseFormatMatches = value == "1" || value == "true";
    else if (key == "ocr_vote_weight")
        readNumber(value, config.reading.voteWeight, 1.0, 1000.0);
}

} // namespace

std::optional<EngineConfig> EngineConfig::load(const std::string &path)
{
    // No open file means nullopt, while an opened file with no known keys still gives a config of
    // defaults.
    std::ifstream in(utf8Path(path));
    if (!in)
        return std::nullopt;
    EngineConfig config;
    std::string line;
    // Each line applies over the previous ones, so when a key repeats, its last valid value wins.
    while (std::getline(in, line)) {
        const std::string content = trim(line);
        if (content.empty() || content[0] == ';' || content[0] == '#' || content[0] == '[')
            continue;
        // The split is at the first '=', so a value may itself hold '=': "ocr_reader_model =
        // a=b.onnx" gives "a=b.onnx". A line "=5" has an empty key and matches no setting.
        const auto eq = content.find('=');
        if (eq == std::string::npos)
            continue;
        // Only the key is lowercased; values such as the model path keep their case.
        std::string key = trim(std::string_view(content).substr(0, eq));
        std::transform(key.begin(), key.end(), key.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        const std::string value = trim(std::string_view(content).substr(eq + 1));
        applySetting(config, key, value);
    }
    return config;
}

} // namespace alpr
