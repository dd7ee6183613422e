#pragma once

#include "ReadingPolicy.h"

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
    int minReadingSide = 1280;      // a picture's longer side below it is enlarged to it (0: never)
    int maxPlateCandidates = 6;     // plate candidates read per picture
    int maxPlatesPerPicture = 3;    // results reported per picture
    double minPlateConfidence = 40; // readings below are not reported
    // Plate-likeness of a reported row (see PlateVerifier.h); lengths are
    // in character heights.
    int minPlateCharacters = 5;
    double minClearConfidence = 75; // a clear reading
    double maxHeightDeviation = 0.1;
    double maxBaselineDeviation = 0.1;
    double maxCharacterGap = 1.5;
    double minCharacterWidth = 0.3;
    double maxGlyphDistance = 0.5;
    double maxCaptionHeight = 0.75; // of the plate's characters
    // The learned row reader, relative to the runtime data. The engine does
    // not load without it: empty, missing or damaged.
    std::string readerModel = "ocr/reader.onnx";
    ReadingPolicy reading; // its openalpr.conf members are read from the file

    // Empty when the file cannot be read.
    static std::optional<EngineConfig> load(const std::string &path);
};

} // namespace alpr
