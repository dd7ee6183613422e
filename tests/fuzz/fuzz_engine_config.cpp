// The engine's configuration file and a country's plate formats, read from
// files as the engine reads them: the input up to its first NUL byte is
// openalpr.conf, the rest the formats. Every number read is finite and in
// its range; formats are tried on the readings the input holds.

#include "EngineConfig.h"
#include "FuzzCheck.h"
#include "PlatePatterns.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{

// A folder of its own for the two files, removed when the process ends.
const std::filesystem::path &folder()
{
    static const std::filesystem::path *const path = [] {
        std::string name = (std::filesystem::temp_directory_path() / "fuzz_engine_config.XXXXXX").string();
        if (!mkdtemp(name.data()))
            std::abort();
        std::filesystem::create_directories(std::filesystem::path(name) / "postprocess");
        // Never destroyed, so that it outlives the clean-up at exit.
        auto *made = new std::filesystem::path(name);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(folder(), ignored);
        });
        return made;
    }();
    return *path;
}

void write(const std::filesystem::path &file, const std::string &text)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

bool within(double value, double low, double high)
{
    return std::isfinite(value) && value >= low && value <= high;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char *>(data), size);
    const std::size_t split = input.find('\0');
    write(folder() / "openalpr.conf", input.substr(0, split));
    write(folder() / "postprocess" / "fz.patterns",
          split == std::string::npos ? std::string() : input.substr(split + 1));

    const auto config = alpr::EngineConfig::load((folder() / "openalpr.conf").string());
    FUZZ_CHECK(config);
    FUZZ_CHECK(within(config->minPlateConfidence, 0, 100));
    FUZZ_CHECK(within(config->minClearConfidence, 0, 100));
    FUZZ_CHECK(within(config->maxHeightDeviation, 0, 1));
    FUZZ_CHECK(within(config->maxBaselineDeviation, 0, 1));
    FUZZ_CHECK(within(config->maxCharacterGap, 0, 10));
    FUZZ_CHECK(within(config->minCharacterWidth, 0, 2));
    FUZZ_CHECK(within(config->maxGlyphDistance, 0, 100));
    FUZZ_CHECK(within(config->maxCaptionHeight, 0, 1));
    FUZZ_CHECK(within(config->reading.offFormatWeight, 0, 1));
    FUZZ_CHECK(within(config->reading.looseFormatWeight, 0, 1));
    FUZZ_CHECK(within(config->reading.voteWeight, 1, 1000));
    FUZZ_CHECK(config->maxDetectionWidth >= 64 && config->maxDetectionWidth <= 8192);
    FUZZ_CHECK(config->maxPlateCandidates >= 1 && config->reading.readerRows >= 1);

    alpr::PlatePatterns patterns;
    FUZZ_CHECK(patterns.load(folder().string(), "FZ"));
    for (const auto &pattern : patterns.patterns()) {
        FUZZ_CHECK(within(pattern.weight, 0, 1));
        patterns.patternOf(pattern.mask);
        patterns.fitsFormat(pattern.region);
    }
    patterns.patternOf("ABC1234");
    patterns.fitsFormat("ABC1D23");
    return 0;
}
