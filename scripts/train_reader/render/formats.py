"""The plate formats the rows are written in: those of the engine's pattern
files (engine/runtime_data/postprocess/*.patterns), drawn by style.

A pattern file's line is "region pattern [weight] [even]": in a pattern "@"
is a letter, "#" a digit, "?" either, and the weight (0 to 1, default 1)
says how common the format is ("even" is for the engine alone). The files
decide which formats are drawn, with which characters, and how often
against the other formats of their style.
This module adds only how a format looks on a plate: the style its region
is drawn in (colours, bands, captions: plate.py) and where its groups are
parted by a gap or a hyphen. "same" lines (characters a region writes
alike) are left to the engine: a row's reading is what is drawn."""

import functools
import glob
import os

from .. import ALPHABET, DIGITS, LETTERS

PATTERN_FOLDER = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                               "engine", "runtime_data", "postprocess"))

# How often each style is drawn.
STYLE_WEIGHTS = {"eu": 0.33, "br": 0.2, "mercosur": 0.17, "us": 0.3}

# The style a region is drawn in, by the region's first part ("eu-pl" is
# "eu"); regions ending in -mercosur or -mercosul are drawn as Mercosur
# plates. Argentina's, Paraguay's and Uruguay's older plates are plain,
# the country's name above, as Brazil's older ones; so is a region not
# named here.
REGION_STYLES = {"eu": "eu", "br": "br", "us": "us", "ar": "br", "py": "br", "uy": "br"}
PLAIN_STYLE = "br"

# How a style draws a pattern, one way chosen evenly: a space is a gap
# (sometimes holding a seal or, on US plates, two small stacked
# characters), a hyphen a hyphen; neither is part of the reading. A pattern
# not listed for its style is drawn as it is, without gaps. A way listed
# for a pattern no file has is not drawn.
LAYOUTS = {
    "eu": {"@@###@@": ["@@###@@", "@@-###-@@"], "@@####": ["@@ ####"], "@###@@@": ["@### @@@"],
           "@@@###": ["@@@ ###"], "#@@@###": ["#@@@###", "#-@@@-###"], "@@@@###": ["@@ @@ ###", "@@@ @ ###"],
           "@@@####": ["@ @@ ####", "@@@-####", "@@@####"], "@@##@@@": ["@@## @@@"], "####@@@": ["####@@@"],
           "##@@@#": ["##-@@@-#"], "@@###@": ["@@ ### @"], "@@####@@": ["@@ #### @@"]},
    "br": {"@@@####": ["@@@-####", "@@@ ####", "@@@####"], "@@@###": ["@@@-###", "@@@ ###"],
           "###@@@": ["### @@@", "###-@@@"], "####@@@": ["####-@@@", "#### @@@"], "@@@@##": ["@@ @@ ##", "@@@@-##"],
           "@@####": ["@@ ## ##", "@@-####"]},
    "mercosur": {"@@@#@##": ["@@@#@##"], "@@###@@": ["@@ ### @@", "@@###@@"], "@@@###": ["@@@ ###"],
                 "@@@@###": ["@@@@ ###", "@@@@###"], "###@@@@": ["### @@@@", "###@@@@"],
                 "@###@@@": ["@ ### @@@", "@###@@@"]},
    "us": {"@@@####": ["@@@####", "@@@-####"], "###@@@": ["###-@@@", "### @@@"], "@@@###": ["@@@ ###", "@@@-###"],
           "@##@@@": ["@##-@@@"], "@@#@#@": ["@@# @#@"]},
}


def style_of(region):
    if region.endswith(("-mercosur", "-mercosul")):
        return "mercosur"
    return REGION_STYLES.get(region.split("-")[0], PLAIN_STYLE)


def read_patterns(folder=PATTERN_FOLDER):
    """Each pattern file's formats as (region, pattern, weight), read as the
    engine reads them (engine/PlatePatterns.cpp), the files in name order."""
    paths = sorted(glob.glob(os.path.join(folder, "*.patterns")))
    if not paths:
        raise SystemExit(f"train-reader: no plate formats: {folder} has no .patterns files")
    out = []
    for path in paths:
        with open(path) as f:
            for line in f:
                fields = line.split()
                if len(fields) < 2 or fields[0][0] in "#;" or fields[0] == "same":
                    continue
                pattern = fields[1].upper()
                if any(c not in "@#?" + ALPHABET for c in pattern):
                    raise SystemExit(f"train-reader: {path}: the reader cannot read {fields[1]}")
                try:
                    weight = min(max(float(fields[2]), 0.0), 1.0) if len(fields) > 2 else 1.0
                except ValueError:
                    weight = 1.0
                out.append((fields[0], pattern, weight))
    return out


@functools.lru_cache(maxsize=None)
def formats():
    """Each style's patterns (in the files' order) and the chance of each:
    its weight, the largest where several regions of the style have it."""
    weights = {style: {} for style in STYLE_WEIGHTS}
    for region, pattern, weight in read_patterns():
        style = weights[style_of(region)]
        style[pattern] = max(style.get(pattern, 0.0), weight)
    for style, table in LAYOUTS.items():
        for pattern, ways in table.items():
            if any(way.replace(" ", "").replace("-", "") != pattern for way in ways):
                raise SystemExit(f"train-reader: a {style} way of drawing {pattern} is another format")
    out = {}
    for style, chosen in weights.items():
        total = sum(chosen.values())
        if total <= 0:
            raise SystemExit(f"train-reader: the pattern files give no {style} plate format")
        out[style] = (list(chosen), [w / total for w in chosen.values()])
    return out


def pick_style(rng):
    return rng.choice(list(STYLE_WEIGHTS), p=list(STYLE_WEIGHTS.values()))


def text_for(rng, style):
    """A plate's text in one of the style's formats, spaces and hyphens kept."""
    patterns, chances = formats()[style]
    pattern = patterns[rng.choice(len(patterns), p=chances)]
    ways = LAYOUTS[style].get(pattern, [pattern])
    mask = ways[rng.integers(len(ways))]
    out = []
    for m in mask:
        if m == "@":
            out.append(LETTERS[rng.integers(26)])
        elif m == "#":
            out.append(DIGITS[rng.integers(10)])
        elif m == "?":
            out.append(ALPHABET[rng.integers(36)])
        else:
            out.append(m)
    return "".join(out)
