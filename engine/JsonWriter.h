#pragma once

#include <string>
#include <vector>

namespace alpr
{

struct CandidateReading {
    std::string plate;
    double confidence = 0; // 0 to 100
    bool matchesTemplate = false;
    std::string region; // pattern set that matched, empty when none
};

struct Point {
    int x = 0;
    int y = 0;
};

struct PlateResult {
    std::vector<CandidateReading> candidates; // best first; never empty
    std::string region;
    double regionConfidence = 0;
    double processingTimeMs = 0;
    int plateIndex = 0;
    int requestedTopN = 0;
    Point corners[4]; // top-left, top-right, bottom-right, bottom-left
};

struct RegionOfInterest {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct Response {
    long long epochTimeMs = 0;
    int imgWidth = 0;
    int imgHeight = 0;
    double processingTimeMs = 0;
    std::vector<RegionOfInterest> regions;
    std::vector<PlateResult> results;
};

// The answer as the engine's C interface returns it. Numbers never depend on
// the process locale: whole numbers are written bare, the others with six
// decimals and a point.
std::string toJson(const Response &response);

} // namespace alpr
