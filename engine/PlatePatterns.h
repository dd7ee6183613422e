#pragma once

#include <string>
#include <vector>

namespace alpr
{

// A country's plate formats, read from runtime_data/postprocess/<country>.patterns:
// lines "region pattern [weight] [even]", where in a pattern "@" is a letter,
// "#" a digit, "?" either, and any other character stands for itself. The
// weight (0 to 1, default 1) says how common the format is: where two formats
// fit two readings of one plate, the commoner one wins. "even" says the
// format's characters stand evenly spaced, with no gap between groups (the
// Brazilian Mercosur "ABC1D23"): a row that shows such a gap is of another
// format. A line "same W A..."
// says that on the country's plates the characters A... are one character
// with W (the letter O and the digit 0, say), written W. A written plate
// fits the formats as written: where the alike characters are rare (the
// letter O), a reading that needs one to fit is no better for fitting.
//
// Several countries may be read together ("br,ar"): the formats of all of
// them, a format listed twice (a neighbour's in a country's file) with its
// highest weight. A "same" line of one country holds for every reading
// when each listed country has it, else only for a reading it makes fit
// one of that country's own formats.
class PlatePatterns
{
public:
    struct Pattern {
        std::string region;
        std::string mask;
        double weight = 1.0;
        bool even = false; // evenly spaced: no gap between groups
    };

    // countries: one name or a comma-separated list, blanks around names
    // ignored. False, with the patterns unchanged, when a name is not a
    // plain name or has no pattern file.
    bool load(const std::string &runtimeDir, const std::string &countries);

    const std::vector<Pattern> &patterns() const { return m_patterns; }
    // The countries loaded, lower case, comma-separated.
    const std::string &country() const { return m_country; }

    static bool allows(const std::string &mask, std::size_t position, char c);
    static bool fits(const std::string &mask, const std::string &plate);
    // Whether the prefix is the start of a plate that fits the mask.
    static bool startsLike(const std::string &mask, const std::string &prefix);

    // Whether the prefix is the start of a plate that fits some pattern.
    bool canGrowInto(const std::string &prefix) const;

    // The first pattern the plate fits; null when none fits.
    const Pattern *patternOf(const std::string &plate) const;

    // The plate with every character that is one with another written as
    // that one.
    std::string written(std::string plate) const;

    // Whether the plate fits a format that asks for a letter, a digit or a
    // character somewhere: a pattern of "?" only takes any reading of its
    // length and so says nothing of it but its length.
    bool fitsFormat(const std::string &plate) const;

private:
    // One country's "same" lines: the characters alike[i] are written
    // writtenAs[i]; and the masks of its formats.
    struct SameRules {
        std::string alike;
        std::string writtenAs;
        std::vector<std::string> masks;
    };
    // One country's file added to the patterns; false when it cannot be
    // read.
    bool add(const std::string &runtimeDir, const std::string &name, SameRules &same);
    // The "same" lines of the listed countries sorted into those that hold
    // everywhere and those that hold for one country's formats only.
    void sortSameRules(const std::vector<SameRules> &countries);

    std::vector<Pattern> m_patterns;
    std::string m_alike;     // characters written as another, everywhere ...
    std::string m_writtenAs; // ... this one, at the same place
    std::vector<SameRules> m_local;
    std::string m_country;
};

} // namespace alpr
