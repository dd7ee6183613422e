#pragma once

#include "GlyphFeatures.h"
#include "Pipeline.h"

#include <string_view>
#include <vector>

// Scores of a row in which the glyph classifier saw `seen`: each position
// its character at 0.9, the other classes sharing the rest; where `second`
// names a runner-up ('.': none), the seen character has 0.5 and the
// runner-up 0.4.
inline std::vector<alpr::ClassScores> glyphScores(std::string_view seen, std::string_view second)
{
    std::vector<alpr::ClassScores> out;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        alpr::ClassScores s;
        s.fill(0.1f / (alpr::kGlyphClassCount - 2));
        const bool runnerUp = i < second.size() && second[i] != '.';
        s[alpr::kGlyphClasses.find(seen[i])] = runnerUp ? 0.5f : 0.9f;
        if (runnerUp)
            s[alpr::kGlyphClasses.find(second[i])] = 0.4f;
        out.push_back(s);
    }
    return out;
}
