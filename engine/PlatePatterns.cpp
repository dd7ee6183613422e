#include "PlatePatterns.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace alpr
{

bool PlatePatterns::load(const std::string &runtimeDir, const std::string &country)
{
    m_patterns.clear();
    m_alike.clear();
    m_writtenAs.clear();
    m_country.clear();
    std::string name;
    for (const char c : country) {
        const auto u = static_cast<unsigned char>(c);
        if (!std::isalnum(u) && c != '_' && c != '-')
            return false;
        name.push_back(static_cast<char>(std::tolower(u)));
    }
    if (name.empty() || runtimeDir.empty())
        return false;
    std::ifstream in(runtimeDir + "/postprocess/" + name + ".patterns");
    if (!in)
        return false;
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
                        m_alike.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(a))));
                        m_writtenAs.push_back(p.mask[0]);
                    }
            continue;
        }
        double weight = 1.0;
        if (fields >> weight)
            p.weight = std::clamp(weight, 0.0, 1.0);
        m_patterns.push_back(std::move(p));
    }
    m_country = name;
    return true;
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
    for (char &c : plate) {
        const std::size_t k = m_alike.find(c);
        if (k != std::string::npos)
            c = m_writtenAs[k];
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
