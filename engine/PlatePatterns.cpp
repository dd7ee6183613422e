#include "PlatePatterns.h"

#include "TextFields.h"
#include "Utf8Path.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace alpr
{

namespace
{

// The country's file name, lower case; empty when it is not a plain name.
std::string fileName(const std::string &country)
{
    std::string name;
    for (const char c : country) {
        const auto u = static_cast<unsigned char>(c);
        if (!std::isalnum(u) && c != '_' && c != '-')
            return {};
        name.push_back(static_cast<char>(std::tolower(u)));
    }
    return name;
}

// The plate with each character of alike written as the one at its place
// in writtenAs.
std::string replaced(std::string plate, const std::string &alike, const std::string &writtenAs)
{
    for (char &c : plate) {
        const std::size_t k = alike.find(c);
        if (k != std::string::npos)
            c = writtenAs[k];
    }
    return plate;
}

bool hasRule(const std::string &alike, const std::string &writtenAs, char a, char w)
{
    for (std::size_t i = 0; i < alike.size(); ++i)
        if (alike[i] == a && writtenAs[i] == w)
            return true;
    return false;
}

} // namespace

bool PlatePatterns::load(const std::string &runtimeDir, const std::string &countries)
{
    if (runtimeDir.empty())
        return false;
    PlatePatterns loaded;
    std::vector<SameRules> same;
    // An empty name (",br", "br,") is no country.
    for (const std::string &field : commaFields(countries)) {
        const std::string name = fileName(field);
        same.emplace_back();
        if (name.empty() || !loaded.add(runtimeDir, name, same.back()))
            return false;
        loaded.m_country += (loaded.m_country.empty() ? "" : ",") + name;
    }
    loaded.sortSameRules(same);
    *this = std::move(loaded);
    return true;
}

bool PlatePatterns::add(const std::string &runtimeDir, const std::string &name, SameRules &same)
{
    std::ifstream in(utf8Path(runtimeDir + "/postprocess/" + name + ".patterns"));
    if (!in)
        return false;
    const std::size_t earlier = m_patterns.size(); // the listed countries' before this one
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Pattern p;
        if (!(fields >> p.region) || p.region[0] == '#' || p.region[0] == ';')
            continue;
        if (!(fields >> p.mask))
            continue;
        std::transform(p.mask.begin(), p.mask.end(), p.mask.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        if (p.region == "same") {
            // "same W A...": the first token is the written character.
            std::string alike;
            while (fields >> alike)
                for (const char a : alike)
                    if (p.mask.size() == 1 && std::isalnum(static_cast<unsigned char>(a)) && a != p.mask[0]) {
                        same.alike.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(a))));
                        same.writtenAs.push_back(p.mask[0]);
                    }
            continue;
        }
        // The weight, then "even", each optional.
        std::string word;
        if (fields >> word) {
            std::istringstream number(word);
            double weight = 1.0;
            if (number >> weight)
                p.weight = std::clamp(weight, 0.0, 1.0);
            else
                p.even = word == "even";
        }
        if (fields >> word)
            p.even = p.even || word == "even";
        same.masks.push_back(p.mask);
        // A format an earlier country lists too (a neighbour's) is kept
        // once, at the weight of the country where it is commonest.
        const auto twin =
            std::find_if(m_patterns.begin(), m_patterns.begin() + static_cast<std::ptrdiff_t>(earlier),
                         [&](const Pattern &q) { return q.region == p.region && q.mask == p.mask; });
        if (twin != m_patterns.begin() + static_cast<std::ptrdiff_t>(earlier)) {
            twin->weight = std::max(twin->weight, p.weight);
            twin->even = twin->even || p.even;
        } else
            m_patterns.push_back(std::move(p));
    }
    return true;
}

void PlatePatterns::sortSameRules(const std::vector<SameRules> &countries)
{
    for (const SameRules &country : countries) {
        SameRules local;
        local.masks = country.masks;
        for (std::size_t i = 0; i < country.alike.size(); ++i) {
            const char a = country.alike[i], w = country.writtenAs[i];
            const bool everywhere = std::all_of(countries.begin(), countries.end(), [&](const SameRules &c) {
                return hasRule(c.alike, c.writtenAs, a, w);
            });
            std::string &alike = everywhere ? m_alike : local.alike;
            std::string &writtenAs = everywhere ? m_writtenAs : local.writtenAs;
            if (!hasRule(alike, writtenAs, a, w)) {
                alike.push_back(a);
                writtenAs.push_back(w);
            }
        }
        if (!local.alike.empty())
            m_local.push_back(std::move(local));
    }
}

bool PlatePatterns::allows(const std::string &mask, std::size_t position, char c)
{
    if (position >= mask.size())
        return false;
    const char m = mask[position];
    const bool digit = c >= '0' && c <= '9';
    const bool letter = c >= 'A' && c <= 'Z';
    switch (m) {
    case '@':
        return letter;
    case '#':
        return digit;
    case '?':
        return letter || digit;
    default:
        return m == c;
    }
}

bool PlatePatterns::startsLike(const std::string &mask, const std::string &prefix)
{
    if (prefix.size() > mask.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (!allows(mask, i, prefix[i]))
            return false;
    return true;
}

bool PlatePatterns::fits(const std::string &mask, const std::string &plate)
{
    return mask.size() == plate.size() && startsLike(mask, plate);
}

bool PlatePatterns::canGrowInto(const std::string &prefix) const
{
    return std::any_of(m_patterns.begin(), m_patterns.end(),
                       [&](const Pattern &p) { return startsLike(p.mask, prefix); });
}

std::string PlatePatterns::written(std::string plate) const
{
    plate = replaced(std::move(plate), m_alike, m_writtenAs);
    for (const SameRules &local : m_local) {
        std::string w = replaced(plate, local.alike, local.writtenAs);
        if (w != plate && std::any_of(local.masks.begin(), local.masks.end(),
                                      [&](const std::string &mask) { return fits(mask, w); }))
            plate = std::move(w);
    }
    return plate;
}

const PlatePatterns::Pattern *PlatePatterns::patternOf(const std::string &plate) const
{
    const Pattern *best = nullptr;
    for (const Pattern &p : m_patterns)
        if (fits(p.mask, plate) && (!best || p.weight > best->weight))
            best = &p;
    return best;
}

bool PlatePatterns::fitsFormat(const std::string &plate) const
{
    return std::any_of(m_patterns.begin(), m_patterns.end(), [&](const Pattern &p) {
        return p.mask.find_first_not_of('?') != std::string::npos && fits(p.mask, plate);
    });
}

} // namespace alpr
