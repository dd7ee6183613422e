"""The typefaces the rows are drawn in: font files of Debian's font packages."""

import glob
import os
import subprocess
import sys

import cv2
import numpy as np
from PIL import Image, ImageDraw, ImageFont

FONT_GLOBS = [
    "truetype/opendin/*", "truetype/roadgeek/*", "truetype/routed-gothic/*",
    "opentype/bebas-neue/*", "opentype/yanone-kaffeesatz/*", "truetype/tiresias/*",
    "opentype/ocr-b/*", "truetype/beteckna/*", "opentype/b612/*",
    "opentype/league-spartan/*", "truetype/liberation2/*", "truetype/liberation/*",
    "truetype/open-sans/*", "truetype/croscore/*", "opentype/inter/*",
    "truetype/ubuntu-title/*", "opentype/jura/*", "truetype/play/*", "truetype/oxygen/*",
    "opentype/cantarell/*", "truetype/dejavu/DejaVuSans*", "truetype/freefont/FreeSans*",
    "truetype/roboto/unhinted/RobotoTTF/*", "truetype/noto/NotoSans-*",
    "truetype/noto/NotoSansDisplay-*", "truetype/noto/NotoSerif-*",
]

# The packages FONT_GLOBS draws from; scripts/setup --train installs them.
FONT_PACKAGES = [
    "fonts-opendin", "fonts-roadgeek", "fonts-routed-gothic", "fonts-bebas-neue", "fonts-yanone-kaffeesatz",
    "fonts-tiresias", "fonts-ocr-b", "fonts-beteckna", "fonts-b612", "fonts-league-spartan", "fonts-liberation2",
    "fonts-liberation", "fonts-open-sans", "fonts-croscore", "fonts-inter", "fonts-ubuntu-title", "fonts-jura",
    "fonts-play", "fonts-oxygen", "fonts-cantarell", "fonts-dejavu-core", "fonts-dejavu-extra", "fonts-freefont-ttf",
    "fonts-roboto-unhinted", "fonts-noto-core",
]

# Typefaces drawn like plate lettering (DIN and road-sign cuts, plate and
# OCR fonts) are chosen more often than the general ones.
PLATE_LIKE = ("opendin", "roadgeek", "routed-gothic", "bebas", "tiresias", "ocr-b", "beteckna", "b612",
              "league-spartan", "jura", "play", "Condensed", "Narrow", "Cond")
PLATE_LIKE_SHARE = 0.6


def font_files():
    """The fonts the rows are drawn from: FONT_GLOBS, only from FONT_PACKAGES.
    Other packages may put files where the patterns reach (fonts-noto-mono,
    which ImageMagick brings, did), and a file more or less gives other
    weights."""
    query = subprocess.run(["dpkg-query", "-L", *FONT_PACKAGES], capture_output=True, text=True)
    if query.returncode != 0:
        missing = [line for line in query.stderr.splitlines() if line.startswith("dpkg-query:")]
        sys.exit("train-reader: " + "; ".join(missing) + "\ninstall the fonts with: scripts/setup --train")
    packaged = set(query.stdout.splitlines())
    files, others = [], []
    for pattern in FONT_GLOBS:
        for path in sorted(glob.glob("/usr/share/fonts/" + pattern)):
            name = os.path.basename(path).lower()
            if path.endswith((".ttf", ".otf")) and "italic" not in name and "oblique" not in name:
                (files if path in packaged else others).append(path)
    if others:
        print(f"left out {len(others)} font files of other packages: {' '.join(others)}", flush=True)
    return files


def is_plate_like(path):
    return any(k.lower() in path.lower() for k in PLATE_LIKE)


def glyph_set(path, chars, size=80):
    """Each character's ink, cropped tight, or None when the font lacks one."""
    try:
        font = ImageFont.truetype(path, size)
    except OSError:
        return None
    glyphs = {}
    for c in chars:
        image = Image.new("L", (size * 2, size * 2), 0)
        ImageDraw.Draw(image).text((size // 2, size // 4), c, font=font, fill=255)
        ink = np.array(image)
        ys, xs = np.nonzero(ink > 96)
        if len(xs) < 20:
            return None
        glyphs[c] = ink[ys.min():ys.max() + 1, xs.min():xs.max() + 1]
    # A font whose characters all look alike (placeholder boxes) teaches nothing.
    def thumb(c):
        return cv2.resize(glyphs[c], (16, 16), interpolation=cv2.INTER_AREA).astype(np.float32)
    if np.abs(thumb("A") - thumb("V")).mean() < 25 or np.abs(thumb("O") - thumb("X")).mean() < 25:
        return None
    return glyphs
