"""The plate formats the rows are written in, by style."""

from .. import ALPHABET, DIGITS, LETTERS

# Plate formats by style: "@" a letter, "#" a digit, "?" either; a space or
# hyphen is drawn as a gap or a hyphen and is not part of the reading.
FORMATS = {
    "eu": ["@@###@@", "@@-###-@@", "@@ ####", "@### @@@", "@@@ ###", "#@@@###", "@@ @@ ###",
           "@ @@ ####", "@@## @@@", "####@@@", "@@@-####", "##-@@@-#", "@@ ### @", "@@@ @ ###",
           "#-@@@-###", "@@ #### @@", "@@@####"],
    "br": ["@@@-####", "@@@ ####", "@@@####"],
    "mercosur": ["@@@#@##", "@@ ### @@", "@@@ ###", "@@###@@"],
    "us": ["#@@@###", "@@@####", "@@@-####", "###-@@@", "@@@ ###", "### @@@", "#@@@##",
           "@@@@##", "##@@@#", "@@@-###", "#@@#", "@##-@@@", "???????", "??????", "?????"],
}
STYLE_WEIGHTS = {"eu": 0.33, "br": 0.2, "mercosur": 0.17, "us": 0.3}


def pick_style(rng):
    return rng.choice(list(STYLE_WEIGHTS), p=list(STYLE_WEIGHTS.values()))


def text_for(rng, style):
    """A plate's text in one of the style's formats, spaces and hyphens kept."""
    mask = FORMATS[style][rng.integers(len(FORMATS[style]))]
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
