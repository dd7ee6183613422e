"""The training rows, rendered in worker processes.

fonts.py chooses the typefaces, formats.py the plates' texts, draw.py lays
out lettering, plate.py draws a plate in its surroundings (or no plate) and
degrade.py makes of it what the engine would crop from a photo."""

import multiprocessing

import cv2
import numpy as np

from .. import ALPHABET, HEIGHT, WIDTH
from .fonts import glyph_set, is_plate_like
from .plate import Renderer

_renderer = None


def _init_worker(fonts, variety):
    global _renderer
    cv2.setNumThreads(1)
    loaded = [(f, glyph_set(f, ALPHABET + "abcdefghijklmnopqrstuvwxyz")) for f in fonts]
    glyphs = [g for _, g in loaded if g]
    plate_like = [g for f, g in loaded if g and is_plate_like(f)]
    _renderer = Renderer(glyphs, plate_like, variety)


def _render_chunk(args):
    seed, count = args
    rng = np.random.default_rng(seed)
    images = np.empty((count, HEIGHT, WIDTH), np.uint8)
    labels = []
    for i in range(count):
        images[i], label = _renderer.sample(rng)
        labels.append(label)
    return images, labels


def render(fonts, count, seed, workers, variety, chunk=500):
    """count rows (N x HEIGHT x WIDTH, 8 bits) and their readings. Each
    chunk of rows has its own seed, so the rows do not depend on workers."""
    tasks = [(seed * 1_000_003 + i, min(chunk, count - i * chunk)) for i in range((count + chunk - 1) // chunk)]
    with multiprocessing.get_context("fork").Pool(workers, _init_worker, (fonts, variety)) as pool:
        parts = pool.map(_render_chunk, tasks)
    images = np.concatenate([p[0] for p in parts])
    labels = [label for p in parts for label in p[1]]
    return images, labels


def preview(fonts, seed, variety, path):
    """Writes a sheet of 48 rendered rows (12 x 4) to path; gives their readings."""
    images, labels = render(fonts, 48, seed, 1, variety, 48)
    cv2.imwrite(path, np.vstack([np.hstack(list(images[r * 4:r * 4 + 4])) for r in range(12)]))
    return labels
