"""Lettering: characters scaled from a font's glyphs, laid out in a line,
and ink laid onto a canvas."""

import cv2
import numpy as np

from .. import LETTERS


def glyph(glyphs, c, height, width_scale, stroke):
    """A character's ink at the given height, widened or narrowed, its
    strokes made bolder (stroke > 0) or thinner (stroke < 0)."""
    ink = glyphs[c]
    h, w = ink.shape
    new_w = max(2, int(round(w * height / h * width_scale)))
    g = cv2.resize(ink, (new_w, height), interpolation=cv2.INTER_AREA)
    if stroke != 0:
        k = np.ones((abs(stroke) * 2 + 1, abs(stroke) * 2 + 1), np.uint8)
        g = cv2.dilate(g, k) if stroke > 0 else cv2.erode(g, k)
    return g


# From variety 3, the share of lines whose digit 1 is drawn as a bar.
ONE_AS_BAR_SHARE = 0.25


def bar_one(rng, glyphs, height, width_scale, stroke):
    """The digit 1 as the font's letter I, half the time with a short flag
    at its top left."""
    g = glyph(glyphs, "I", height, width_scale, stroke).copy()
    if rng.random() < 0.5:
        w = g.shape[1]
        flag = np.zeros((height, w + height // 6), np.uint8)
        flag[:, height // 6:] = g
        cv2.line(flag, (0, height // 5), (height // 6 + w // 2, 0), 255, max(1, w // 3))
        g = flag
    return g


# From variety 4, the share of lines whose M and W are drawn with a shallow
# middle: plate typefaces end the M's V about half-way down (and the W's
# peak half-way up), which few of the fonts do; blurred, such an M looked
# to the reader like an H.
SHALLOW_MW_SHARE = 0.3


def shallow_mw(glyphs, c, depth):
    """An M (or a W, upside down) built on the font's H: its two stems, and
    two diagonals from the stems' tops meeting at depth of the height; None
    where the H is not two plain stems (outlined or boxed fonts)."""
    h_ink = glyphs["H"]
    h, w = h_ink.shape
    row = h_ink[h // 5] > 96
    runs = np.count_nonzero(np.diff(row.astype(np.int8)) == 1) + int(row[0])
    stem = int(np.argmin(row))
    if runs != 2 or not row[0] or not row[-1] or not 2 <= stem < w // 3:
        return None
    ink = h_ink.copy()
    ink[:, stem:w - stem] = 0  # the bar goes; the stems are made straight
    ink[:, :stem] = np.maximum(ink[:, :stem], 255 * row[:stem][None, :].astype(np.uint8))
    ink[:, w - stem:] = np.maximum(ink[:, w - stem:], 255 * row[w - stem:][None, :].astype(np.uint8))
    thick = max(2, int(stem * 0.9))
    vertex = (w // 2, int(depth * h))
    cv2.line(ink, (stem // 2, thick // 2), vertex, 255, thick)
    cv2.line(ink, (w - 1 - stem // 2, thick // 2), vertex, 255, thick)
    return ink if c == "M" else ink[::-1].copy()


def text_ink(rng, glyphs, text, height, spacing, width_scale, stroke, variety, stacked=0.0):
    """Ink of a text line (255 = ink) and each character's box.

    With variety 1 or more and the chance stacked, a gap between groups
    holds two small characters one above the other (US plates): not part
    of the reading. The chance is drawn at every gap with variety 1 or
    more, even when it is 0, so a run's rows depend on it. With variety 3
    some lines draw the digit 1 as their letter I, a plain bar, sometimes
    with a small flag, as the older Brazilian plates and several plate
    typefaces do: the reader learns that such a bar among digits is a 1.
    With variety 4 some lines draw M and W with a shallow middle."""
    one_as_bar = variety >= 3 and rng.random() < ONE_AS_BAR_SHARE
    if variety >= 4 and rng.random() < SHALLOW_MW_SHARE:
        m, w = shallow_mw(glyphs, "M", rng.uniform(0.45, 0.8)), shallow_mw(glyphs, "W", rng.uniform(0.45, 0.8))
        if m is not None:
            glyphs = dict(glyphs, M=m, W=w)
    pieces, boxes, width = _lay_out(rng, glyphs, text, height, spacing, width_scale, stroke, stacked, variety,
                                    one_as_bar)
    return _compose(rng, pieces, height, width), boxes


def _lay_out(rng, glyphs, text, height, spacing, width_scale, stroke, stacked, variety, one_as_bar=False):
    """The pieces of a text line from left to right, each character's box
    and the line's width."""
    pieces, boxes, x = [], [], 0
    gap = max(1, int(spacing * height))
    for c in text:
        if c == " " and variety >= 1 and rng.random() < stacked:
            small = [glyph(glyphs, LETTERS[rng.integers(26)], max(3, int(height * 0.38)), 1.0, 0)
                     for _ in range(2)]
            w = max(g.shape[1] for g in small)
            pieces.append(("stack", x + gap, small))
            x += w + 2 * gap
            continue
        if c == " " and rng.random() < 0.3:  # a seal or sticker between the groups
            d = int(height * rng.uniform(0.35, 0.7))
            pieces.append(("seal", x + gap, d))
            x += d + 2 * gap
            continue
        if c == " ":
            x += int(height * rng.uniform(0.25, 0.6))
            continue
        if c == "-":
            w = int(height * rng.uniform(0.2, 0.35))
            pieces.append(("bar", x + gap // 2, w))
            x += w + gap
            continue
        g = bar_one(rng, glyphs, height, width_scale, stroke) if c == "1" and one_as_bar else \
            glyph(glyphs, c, height, width_scale, stroke)
        pieces.append(("glyph", x, g))
        boxes.append((x, g.shape[1]))
        x += g.shape[1] + gap
    return pieces, boxes, max(1, x - gap)


def _compose(rng, pieces, height, width):
    """The ink of laid-out pieces."""
    ink = np.zeros((height, width), np.uint8)
    for kind, px, item in pieces:
        if kind == "glyph":
            w = min(item.shape[1], ink.shape[1] - px)
            ink[:, px:px + w] = np.maximum(ink[:, px:px + w], item[:, :w])
        elif kind == "stack":
            top, bottom = item
            y = max(0, height // 2 - top.shape[0] - height // 20)
            for g, gy in ((top, y), (bottom, min(height - bottom.shape[0], height // 2 + height // 20))):
                w = min(g.shape[1], ink.shape[1] - px)
                ink[gy:gy + g.shape[0], px:px + w] = np.maximum(ink[gy:gy + g.shape[0], px:px + w], g[:, :w])
        elif kind == "seal":
            r = item // 2
            cv2.circle(ink, (px + r, height // 2), r, 255 if rng.random() < 0.5 else 150,
                       -1 if rng.random() < 0.5 else max(1, r // 4))
        else:
            t = max(1, height // 9)
            ink[height // 2 - t:height // 2 + t, px:px + item] = 255
    return ink


def paste(canvas, ink, x, y, colour):
    """Lays ink (255 = full) in a colour onto a canvas at (x, y), clipped."""
    h, w = ink.shape
    x0, y0 = max(0, x), max(0, y)
    x1, y1 = min(canvas.shape[1], x + w), min(canvas.shape[0], y + h)
    if x1 <= x0 or y1 <= y0:
        return
    a = ink[y0 - y:y1 - y, x0 - x:x1 - x].astype(np.float32)[..., None] / 255.0
    canvas[y0:y1, x0:x1] = canvas[y0:y1, x0:x1] * (1 - a) + np.asarray(colour, np.float32) * a
