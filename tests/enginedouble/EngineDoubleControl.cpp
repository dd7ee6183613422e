/*
 * Keeps the one State that the double and the tests share, clears it between tests, and builds
 * engine answers in the engine's JSON form. state() hands out a function-local static, made on
 * first use and kept for the life of the process. reset() swaps in a fresh State but carries the
 * load and unload counters over, since mapping the double spans many tests. answer() writes each
 * given plate as one result, with fixed values for the fields the tests do not set.
 */
#include "EngineDoubleControl.h"

#include <cstdio>

namespace EngineDouble
{

// Keeps the order of the calls; a prefix such as "openalpr_set" gathers every setter at once.
QStringList State::callsTo(const QString &prefix) const
{
    QStringList result;
    for (const QString &call : calls) {
        if (call.startsWith(prefix))
            result << call;
    }
    return result;
}

State &state()
{
    static State current;
    return current;
}

void reset()
{
    State &s = state();
    // Read before the assignment below, which would set both counters back to zero.
    const int loads = s.libraryLoads;
    const int unloads = s.libraryUnloads;
    s = State();
    s.libraryLoads = loads;
    s.libraryUnloads = unloads;
}

std::string answer(const std::vector<Plate> &plates, double processingTimeMs)
{
    // "%.6f" turns 12.5 into "12.500000"; a locale whose decimal mark is a comma gives
    // "12,500000", which the loop turns back into the dot JSON needs.
    auto number = [](double value) {
        char text[64];
        std::snprintf(text, sizeof text, "%.6f", value);
        // Written with "." whatever the locale of the test.
        for (char *c = text; *c != 0; ++c) {
            if (*c == ',')
                *c = '.';
        }
        return std::string(text);
    };
    std::string json = R"({"version":2,"data_type":"alpr_results","epoch_time":1,"img_width":640,)"
                       R"("img_height":480,"processing_time_ms":)" +
                       number(processingTimeMs) + R"(,"regions_of_interest":[],"results":[)";
    // Corners go clockwise from top left: the default plate gives (10,50), (110,50), (110,80),
    // (10,80). Each result carries a single candidate with the plate's own text and confidence.
    for (std::size_t i = 0; i < plates.size(); ++i) {
        const Plate &p = plates[i];
        const std::string matches = p.matchesTemplate ? "1" : "0";
        auto point = [](int x, int y) {
            return "{\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) + "}";
        };
        json += (i > 0 ? "," : "");
        json += R"({"plate":")" + p.plate + R"(","confidence":)" + number(p.confidence) +
                R"(,"matches_template":)" + matches + R"(,"plate_index":)" + std::to_string(i) +
                R"(,"region":")" + p.region +
                R"(","region_confidence":0,"processing_time_ms":1.5,"requested_topn":10,)"
                R"("coordinates":[)" +
                point(p.x, p.y) + "," + point(p.x + p.width, p.y) + "," +
                point(p.x + p.width, p.y + p.height) + "," + point(p.x, p.y + p.height) +
                R"(],"candidates":[{"plate":")" + p.plate + R"(","confidence":)" + number(p.confidence) +
                R"(,"matches_template":)" + matches + "}]}";
    }
    return json + "]}";
}

} // namespace EngineDouble
