"""Drawing one row: a plate in its surroundings, or something that is no
plate, each in colour and at full resolution (degrade.py does the rest)."""

import math
from dataclasses import dataclass

import cv2
import numpy as np

from .. import DIGITS, LETTERS
from .degrade import degrade
from .draw import paste, text_ink
from .fonts import PLATE_LIKE_SHARE
from .formats import pick_style, text_for

CAPTIONS = ["CALIFORNIA", "TEXAS", "NEW YORK", "Florida", "Sunshine State", "ILLINOIS",
            "Land of Lincoln", "BRASIL", "SAO PAULO", "RIO DE JANEIRO", "CURITIBA - PR",
            "MERCOSUR", "ARGENTINA", "URUGUAY", "PARAGUAY", "Empire State", "OHIO", "ARIZONA",
            "dmv.ca.gov", "Live Free or Die", "Grand Canyon State", "NEVADA", "Virginia",
            "GEORGIA", "Peach State", "MINAS GERAIS", "BELO HORIZONTE", "auto", "2019", "JAN"]
NON_PLATE_SHARE = 0.07
CHAR_HEIGHT = 48  # of the plate's characters before degradation


@dataclass
class Layout:
    """Where a plate's parts are, in pixels: the margins around the
    characters, the EU bands, and the plate's place on the canvas."""
    side: int
    top: int
    bottom: int
    band: int
    right_band: int
    sx: int = 0
    sy: int = 0
    pw: int = 0
    ph: int = 0


class Renderer:
    """Renders one synthetic plate row, or a row that is no plate."""

    def __init__(self, fonts, plate_like, variety):
        self.fonts = fonts  # list of glyph dictionaries
        self.plate_like = plate_like or fonts
        # 1: also stacked small characters between US groups and a second
        # band at the right end of some EU plates; 2: also a ring of stars in
        # the EU band; 3: also gate-camera stills (degrade.py); 4: also soft
        # photos and M and W with a shallow middle (draw.py). 0 draws the
        # rows exactly as the script that made the first reader did, 1 as the
        # one that made the second.
        self.variety = variety

    def sample(self, rng):
        """A degraded grey row (HEIGHT x WIDTH) and its reading."""
        canvas, row, label = self.non_plate(rng) if rng.random() < NON_PLATE_SHARE else self.plate(rng)
        grey = cv2.cvtColor(np.clip(canvas, 0, 255).astype(np.uint8), cv2.COLOR_BGR2GRAY).astype(np.float32)
        return degrade(rng, grey, row, self.variety), label

    def typeface(self, rng):
        pool = self.plate_like if rng.random() < PLATE_LIKE_SHARE else self.fonts
        return pool[rng.integers(len(pool))]

    def lettering(self, rng, glyphs, text, height, spacing, width_scale, stroke, stacked=0.0):
        return text_ink(rng, glyphs, text, height, spacing, width_scale, stroke, self.variety, stacked)

    def plate(self, rng):
        """A plate on a car: the canvas, the characters' box and the reading."""
        style = pick_style(rng)
        text = text_for(rng, style)
        label = "".join(c for c in text if c not in " -")
        glyphs = self.typeface(rng)
        ch = CHAR_HEIGHT
        if self.variety >= 1 and style == "us" and " " not in text and len(text) >= 6 and rng.random() < 0.3:
            cut = int(rng.integers(2, len(text) - 2))
            text = text[:cut] + " " + text[cut:]
        ink, boxes = self.lettering(rng, glyphs, text, ch, rng.uniform(0.04, 0.3),
                                    rng.uniform(0.6, 1.25), int(rng.integers(-2, 4)),
                                    0.45 if style == "us" else 0.0)
        plate_colour, ink_colour = self.colours(rng, style)
        at = self.layout(rng, style, ink.shape[1])
        canvas = self.mount(rng, at, plate_colour)
        if at.band:
            self.eu_band(rng, canvas, at, glyphs)
        if at.right_band:
            self.right_band(rng, canvas, at, glyphs)
        self.captions(rng, canvas, at, style, ink_colour)
        self.fittings(rng, canvas, at, ink_colour)
        x0, y0 = at.sx + at.band + at.side, at.sy + at.top
        if rng.random() < 0.2:  # an emblem or shield just before the characters
            e = int(ch * rng.uniform(0.3, 0.6))
            ex, ey = x0 - int(at.side * 0.8), y0 + int(ch * rng.uniform(0, 0.4))
            cv2.ellipse(canvas, (ex, ey + e // 2), (e // 3, e // 2), 0, 0, 360,
                        tuple(map(float, rng.uniform(0, 255, 3))), -1)
        paste(canvas, ink, x0, y0, ink_colour)
        if boxes:
            row = (x0 + boxes[0][0], y0, x0 + boxes[-1][0] + boxes[-1][1], y0 + ch)
        else:
            row = (x0, y0, x0 + ink.shape[1], y0 + ch)
        return canvas, row, label

    def colours(self, rng, style):
        if style == "br":
            plate = rng.uniform(170, 235, 3)
        elif style == "us" and rng.random() < 0.5:
            plate = rng.uniform(120, 255, 3)
        elif rng.random() < 0.12:
            plate = np.array([20, 200, 240]) + rng.uniform(-20, 15, 3)  # yellow (BGR)
        else:
            plate = rng.uniform(200, 255) - rng.uniform(0, 25, 3)
        ink = rng.uniform(0, 70, 3)
        if rng.random() < 0.25:
            ink[rng.integers(3)] += rng.uniform(40, 120)  # dark blue, red or green
        if rng.random() < 0.15:
            plate, ink = 255 - plate * rng.uniform(0.6, 1.0), 255 - ink * rng.uniform(0.3, 1.0)
        return np.clip(plate, 0, 255), np.clip(ink, 0, 255)

    def layout(self, rng, style, ink_width):
        ch = CHAR_HEIGHT
        side = int(ch * rng.uniform(0.15, 0.5))
        top = int(ch * (rng.uniform(0.5, 0.8) if style in ("us", "br", "mercosur") else rng.uniform(0.15, 0.3)))
        bottom = int(ch * (rng.uniform(0.3, 0.7) if style == "us" else rng.uniform(0.15, 0.3)))
        band = int(ch * 0.6) if style == "eu" and rng.random() < 0.6 else 0
        right_band = int(ch * rng.uniform(0.45, 0.65)) if self.variety >= 1 and band and rng.random() < 0.3 else 0
        at = Layout(side, top, bottom, band, right_band)
        at.pw, at.ph = band + side * 2 + ink_width + right_band, top + ch + bottom
        return at

    def mount(self, rng, at, plate_colour):
        """The car around the plate and the plate's background: the canvas,
        with the plate's place set in at."""
        surround = int(CHAR_HEIGHT * 1.6)
        canvas = np.empty((at.ph + 2 * surround, at.pw + 2 * surround, 3), np.float32)
        canvas[:] = rng.uniform(0, 255, 3)  # car body
        grain = rng.normal(0, rng.uniform(1, 12), (canvas.shape[0] // 4, canvas.shape[1] // 4, 3))
        canvas += cv2.resize(grain.astype(np.float32), (canvas.shape[1], canvas.shape[0]))
        at.sx, at.sy = surround, surround
        canvas[at.sy:at.sy + at.ph, at.sx:at.sx + at.pw] = self.background(rng, (at.ph, at.pw), plate_colour)
        return canvas

    def background(self, rng, shape, plate_colour):
        h, w = shape
        canvas = np.empty((h, w, 3), np.float32)
        canvas[:] = plate_colour
        if rng.random() < 0.35:  # pictured or graded background
            small = rng.uniform(-60, 60, (rng.integers(2, 6), rng.integers(2, 8), 3)).astype(np.float32)
            canvas += cv2.resize(small, (w, h), interpolation=cv2.INTER_CUBIC)
        return canvas

    def eu_band(self, rng, canvas, at, glyphs):
        """The EU band at the left with a country code, from variety 2 some
        with a ring of stars above it."""
        ch, sx, sy, ph, band = CHAR_HEIGHT, at.sx, at.sy, at.ph, at.band
        canvas[sy:sy + ph, sx:sx + band] = (150, 50, 0) + rng.uniform(-30, 30, 3)
        code = "".join(LETTERS[rng.integers(26)] for _ in range(rng.integers(1, 3)))
        cink, _ = self.lettering(rng, glyphs, code, ch // 3, 0.1, 1.0, 0)
        cink = cink[:, :band - 4] if cink.shape[1] > band - 4 else cink
        paste(canvas, cink, sx + 2, sy + ph - ch // 3 - ch // 8, (240, 240, 240))
        if self.variety >= 2 and rng.random() < 0.7:  # a ring of stars above the code
            cx, cy, r = sx + band // 2, sy + ph // 3, band * rng.uniform(0.25, 0.4)
            for k in range(12):
                a = 2 * math.pi * k / 12
                cv2.circle(canvas, (int(cx + r * math.cos(a)), int(cy + r * math.sin(a))),
                           max(1, band // 14), (40, 200, 230), -1)

    def right_band(self, rng, canvas, at, glyphs):
        """A second band at the right end: a year and a district code."""
        ch, sx, sy, pw, ph = CHAR_HEIGHT, at.sx, at.sy, at.pw, at.ph
        rx = sx + pw - at.right_band
        canvas[sy:sy + ph, rx:sx + pw] = (150, 50, 0) + rng.uniform(-30, 30, 3)
        for y, text in ((sy + ph // 6, "".join(DIGITS[rng.integers(10)] for _ in range(2))),
                        (sy + ph - ch // 3 - ph // 8, "".join(LETTERS[rng.integers(26)] for _ in range(2)))):
            cink, _ = self.lettering(rng, glyphs, text, ch // 3, 0.1, 1.0, 0)
            paste(canvas, cink[:, :at.right_band - 4], rx + 2, y, (240, 240, 240))

    def captions(self, rng, canvas, at, style, ink_colour):
        """The Mercosur top band, and state names and slogans above and below."""
        ch, sx, sy, pw, top, bottom = CHAR_HEIGHT, at.sx, at.sy, at.pw, at.top, at.bottom
        if style == "mercosur":
            t = int(top * 0.8)
            canvas[sy:sy + t, sx:sx + pw] = (140, 60, 10) + rng.uniform(-30, 30, 3)
            self.caption(rng, canvas, self.fonts, int(t * 0.6), sx, sy + t // 5, pw, (245, 245, 245))
        elif top > ch * 0.4 and rng.random() < 0.8:
            self.caption(rng, canvas, self.fonts, int(top * rng.uniform(0.4, 0.75)), sx, sy + top // 8,
                         pw, ink_colour if rng.random() < 0.6 else rng.uniform(0, 200, 3))
        if bottom > ch * 0.3 and rng.random() < 0.6:
            self.caption(rng, canvas, self.fonts, int(bottom * rng.uniform(0.4, 0.8)),
                         sx, sy + top + ch + bottom // 10, pw, rng.uniform(0, 200, 3))

    def caption(self, rng, canvas, glyphs_list, height, x, y, width, colour):
        """Small text above or below the characters: not part of the reading."""
        words = CAPTIONS[rng.integers(len(CAPTIONS))].upper()
        glyphs = glyphs_list[rng.integers(len(glyphs_list))]
        text = "".join(c for c in words if c in glyphs or c == " ")
        if not text.strip():
            return
        ink, _ = self.lettering(rng, glyphs, text, max(4, height), 0.08, 1.0, 0)
        if ink.shape[1] > width:
            ink = cv2.resize(ink, (max(1, width), ink.shape[0]), interpolation=cv2.INTER_AREA)
        paste(canvas, ink, x + (width - ink.shape[1]) // 2, y, colour)

    def fittings(self, rng, canvas, at, ink_colour):
        """A frame, bolts and stickers."""
        ch, sx, sy, pw, ph = CHAR_HEIGHT, at.sx, at.sy, at.pw, at.ph
        if rng.random() < 0.5:  # frame
            cv2.rectangle(canvas, (sx, sy), (sx + pw - 1, sy + ph - 1), tuple(map(float, ink_colour)),
                          int(rng.integers(1, 5)))
        for _ in range(rng.integers(0, 3)):  # bolts and stickers
            bx = sx + int(rng.uniform(0.05, 0.95) * pw)
            by = sy + int(rng.choice([0.1, 0.9]) * ph)
            if rng.random() < 0.5:
                cv2.circle(canvas, (bx, by), int(ch * 0.08) + 1, tuple(map(float, rng.uniform(60, 220, 3))), -1)
            else:
                cv2.rectangle(canvas, (bx, by - ch // 8), (bx + ch // 4, by + ch // 8),
                              tuple(map(float, rng.uniform(0, 255, 3))), -1)

    def non_plate(self, rng):
        """Grilles, lights, lower-case words or texture: read as nothing."""
        h, w = 48 * 5, 48 * 9
        canvas = np.empty((h, w, 3), np.float32)
        canvas[:] = rng.uniform(0, 255, 3)
        kind = rng.integers(4)
        if kind == 0:  # grille
            period = int(rng.integers(6, 40))
            for x in range(0, w, period):
                cv2.rectangle(canvas, (x, 0), (x + period // 2, h), tuple(map(float, rng.uniform(0, 255, 3))), -1)
            if rng.random() < 0.5:
                canvas = np.ascontiguousarray(np.transpose(canvas, (1, 0, 2))[:h, :w]) if h <= w else canvas
        elif kind == 1:  # lights
            for _ in range(rng.integers(1, 4)):
                cv2.ellipse(canvas, (int(rng.uniform(0, w)), int(rng.uniform(0, h))),
                            (int(rng.uniform(10, 120)), int(rng.uniform(10, 60))), 0, 0, 360,
                            (250, 250, 250), -1)
        elif kind == 2:  # lower-case words
            glyphs = self.fonts[rng.integers(len(self.fonts))]
            words = "".join(c for c in "the quick brown fox jumps over lazy dog" if c in glyphs)
            if words:
                start = rng.integers(0, max(1, len(words) - 8))
                ink, _ = self.lettering(rng, glyphs, words[start:start + 8], 48, 0.1, 1.0, 0)
                paste(canvas, ink[:, :w - 80], 80, 96, rng.uniform(0, 255, 3))
        else:  # texture
            small = rng.uniform(0, 255, (rng.integers(3, 30), rng.integers(3, 60), 3)).astype(np.float32)
            canvas = cv2.resize(small, (w, h), interpolation=cv2.INTER_NEAREST if rng.random() < 0.5 else cv2.INTER_CUBIC)
        return canvas, (96, 96, 96 + int(rng.integers(150, 300)), 144), ""
