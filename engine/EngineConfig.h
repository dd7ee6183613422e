#pragma once

#include <optional>
#include <string>

namespace alpr
{

// The engine's settings, read from its "key = value" configuration file.
// Keys the engine does not know are ignored, so a file written for another
// engine still loads.
struct EngineConfig {
    int maxDetectionWidth = 1280;
    int maxDetectionHeight = 720;
    int maxPlateCandidates = 6;     // plate candidates read per picture
    int maxPlatesPerPicture = 3;    // results reported per picture
    double minPlateConfidence = 40; // readings below are not reported
    bool ocrSecondReader = true;    // Tesseract votes beside the glyph classifier
    std::string tessdataDir;        // empty: Tesseract's built-in default

    // Empty when the file cannot be read.
    static std::optional<EngineConfig> load(const std::string &path);
};

} // namespace alpr
