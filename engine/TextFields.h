#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace alpr
{

// The text without blanks (spaces, tabs) at either end.
inline std::string trimmed(const std::string &text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The text's comma-separated fields, trimmed. Every field between commas
// counts: ",a" and "a," have an empty one, "" is one empty field.
inline std::vector<std::string> commaFields(const std::string &text)
{
    std::vector<std::string> out;
    std::size_t from = 0;
    while (from <= text.size()) {
        const std::size_t comma = std::min(text.find(',', from), text.size());
        out.push_back(trimmed(text.substr(from, comma - from)));
        from = comma + 1;
    }
    return out;
}

} // namespace alpr
