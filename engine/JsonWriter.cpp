/*
 * Builds the engine's JSON answer by appending to one string. Writer owns the buffer and does
 * escaping and number formatting; callers write braces, commas and keys themselves in a fixed
 * order, writePlate for each plate and writeCandidate for each of its readings, and toJson hands
 * back the finished text with take.
 */
#include "JsonWriter.h"

#include <charconv>
#include <cmath>

namespace alpr
{
namespace
{

class Writer
{
public:
    void raw(std::string_view s) { m_out.append(s); }

    // A key is a quoted string followed by a colon; the caller writes any comma before it.
    void key(std::string_view name)
    {
        string(name);
        m_out.push_back(':');
    }

    void string(std::string_view s)
    {
        m_out.push_back('"');
        for (const char c : s) {
            const auto u = static_cast<unsigned char>(c);
            switch (c) {
            case '"':
                m_out.append("\\\"");
                break;
            case '\\':
                m_out.append("\\\\");
                break;
            case '\n':
                m_out.append("\\n");
                break;
            case '\r':
                m_out.append("\\r");
                break;
            case '\t':
                m_out.append("\\t");
                break;
            default:
                if (u < 0x20) {
                    static constexpr char kHex[] = "0123456789abcdef";
                    m_out.append("\\u00");
                    m_out.push_back(kHex[u >> 4]);
                    m_out.push_back(kHex[u & 15]);
                } else {
                    m_out.push_back(c);
                }
            }
        }
        m_out.push_back('"');
    }

    void whole(long long v)
    {
        // 32 bytes hold any long long in decimal, at most 20 characters with the sign.
        char buf[32];
        const auto r = std::to_chars(buf, buf + sizeof buf, v);
        m_out.append(buf, r.ptr);
    }

    void decimal(double v)
    {
        // JSON has no NaN or infinity, so those are written as 0.
        if (!std::isfinite(v))
            v = 0;
        char buf[64];
        // Fixed notation with six decimals, whatever the locale: 0.5 is written 0.500000.
        const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
        m_out.append(buf, r.ptr);
    }

    void point(int x, int y)
    {
        raw("{\"x\":");
        whole(x);
        raw(",\"y\":");
        whole(y);
        raw("}");
    }

    // Leaves the buffer moved-from, so it is meant as the last call.
    std::string take() { return std::move(m_out); }

private:
    std::string m_out;
};

void writeCandidate(Writer &w, const CandidateReading &c)
{
    w.raw("{");
    w.key("plate");
    w.string(c.plate);
    w.raw(",");
    w.key("confidence");
    w.decimal(c.confidence);
    w.raw(",");
    w.key("matches_template");
    // The flag is written as 1 or 0, not as true or false.
    w.whole(c.matchesTemplate ? 1 : 0);
    w.raw("}");
}

void writePlate(Writer &w, const PlateResult &p)
{
    // The first candidate supplies the plate's headline fields; with none, a default-constructed
    // reading does.
    const CandidateReading best = p.candidates.empty() ? CandidateReading{} : p.candidates.front();
    w.raw("{");
    w.key("plate");
    w.string(best.plate);
    w.raw(",");
    w.key("confidence");
    w.decimal(best.confidence);
    w.raw(",");
    w.key("matches_template");
    w.whole(best.matchesTemplate ? 1 : 0);
    w.raw(",");
    w.key("plate_index");
    w.whole(p.plateIndex);
    w.raw(",");
    w.key("region");
    w.string(p.region);
    w.raw(",");
    w.key("region_confidence");
    w.decimal(p.regionConfidence);
    w.raw(",");
    w.key("processing_time_ms");
    w.decimal(p.processingTimeMs);
    w.raw(",");
    w.key("requested_topn");
    w.whole(p.requestedTopN);
    w.raw(",");
    w.key("coordinates");
    w.raw("[");
    // Exactly four corner points are written, in the order they are stored.
    for (int i = 0; i < 4; ++i) {
        if (i)
            w.raw(",");
        w.point(p.corners[i].x, p.corners[i].y);
    }
    w.raw("],");
    w.key("candidates");
    w.raw("[");
    for (std::size_t i = 0; i < p.candidates.size(); ++i) {
        if (i)
            w.raw(",");
        writeCandidate(w, p.candidates[i]);
    }
    w.raw("]}");
}

} // namespace

std::string toJson(const Response &r)
{
    Writer w;
    w.raw("{");
    w.key("version");
    // The format version is fixed here, not taken from the response.
    w.whole(2);
    w.raw(",");
    w.key("data_type");
    w.string("alpr_results");
    w.raw(",");
    w.key("epoch_time");
    w.whole(r.epochTimeMs);
    w.raw(",");
    w.key("img_width");
    w.whole(r.imgWidth);
    w.raw(",");
    w.key("img_height");
    w.whole(r.imgHeight);
    w.raw(",");
    w.key("processing_time_ms");
    w.decimal(r.processingTimeMs);
    w.raw(",");
    w.key("regions_of_interest");
    w.raw("[");
    for (std::size_t i = 0; i < r.regions.size(); ++i) {
        const RegionOfInterest &roi = r.regions[i];
        if (i)
            w.raw(",");
        // Each region of interest becomes an object of x, y, width and height.
        w.raw("{\"x\":");
        w.whole(roi.x);
        w.raw(",\"y\":");
        w.whole(roi.y);
        w.raw(",\"width\":");
        w.whole(roi.width);
        w.raw(",\"height\":");
        w.whole(roi.height);
        w.raw("}");
    }
    w.raw("],");
    w.key("results");
    w.raw("[");
    for (std::size_t i = 0; i < r.results.size(); ++i) {
        if (i)
            w.raw(",");
        writePlate(w, r.results[i]);
    }
    w.raw("]}");
    return w.take();
}

} // namespace alpr
