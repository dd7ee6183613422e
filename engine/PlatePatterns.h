#pragma once

#include <string>
#include <vector>

namespace alpr
{

// A country's plate formats, read from runtime_data/postprocess/<country>.patterns:
// lines "region pattern", where in a pattern "@" is a letter, "#" a digit,
// "?" either, and any other character stands for itself.
class PlatePatterns
{
public:
    struct Pattern {
        std::string region;
        std::string mask;
    };

    // False when the country is not a plain name or has no pattern file.
    bool load(const std::string &runtimeDir, const std::string &country);

    const std::vector<Pattern> &patterns() const { return patterns_; }
    const std::string &country() const { return country_; }

    static bool allows(const std::string &mask, std::size_t position, char c);
    static bool fits(const std::string &mask, const std::string &plate);

    // Region of the first pattern the plate fits; empty when none fits.
    std::string regionOf(const std::string &plate) const;

private:
    std::vector<Pattern> patterns_;
    std::string country_;
};

} // namespace alpr
