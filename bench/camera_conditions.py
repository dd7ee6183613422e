#!/usr/bin/python3
"""Plate photo sets made worse as gate cameras and phones make them.

Writes, for every condition, a copy of each set (eu, br, us) with its truth
files beside the pictures, ready for reading_bench or plate_read:

  bench/camera_conditions.py PLATES_DIR OUT_DIR [--phone-48mp-count N] [--only NAME,...]

Camera conditions: slight blur (Gaussian, sigma 1.2 px), the whole picture
0.8x and 0.65x (smaller plates), JPEG quality 40, turned 5 degrees, half as
bright, and a photographer's mark in a corner (white, partly see-through
text that fits a plate format, as "(c)SW722" or "ABC 123": it must never
become the host's plate). Phone pictures: pixels stored turned with an EXIF orientation tag 6,
1 MB of other data after the JPEG's end, and 48 MP (8000 px wide) copies of
the first N pictures of each set. Run by hand; needs python3-opencv and python3-pil.
"""
import argparse
import os
import random
import shutil
import struct

import cv2
import numpy
from PIL import Image, ImageDraw, ImageFont

SETS = ("eu", "br", "us")


def exif_orientation(value):
    """An APP1 segment holding only the EXIF orientation tag (big-endian)."""
    tiff = b"MM\x00\x2a" + struct.pack(">I", 8) + struct.pack(">H", 1)
    tiff += struct.pack(">HHIHH", 0x0112, 3, 1, value, 0) + struct.pack(">I", 0)
    payload = b"Exif\x00\x00" + tiff
    return b"\xff\xe1" + struct.pack(">H", len(payload) + 2) + payload


def jpeg(image, quality=95):
    ok, data = cv2.imencode(".jpg", image, [cv2.IMWRITE_JPEG_QUALITY, quality])
    assert ok
    return data.tobytes()


def turning(image, degrees):
    """The affine matrix that turns the picture about its centre."""
    h, w = image.shape[:2]
    return cv2.getRotationMatrix2D((w / 2, h / 2), degrees, 1.0)


def turned(image, degrees):
    h, w = image.shape[:2]
    return cv2.warpAffine(image, turning(image, degrees), (w, h), flags=cv2.INTER_LINEAR,
                          borderMode=cv2.BORDER_REPLICATE)


def scaled(image, factor):
    h, w = image.shape[:2]
    return cv2.resize(image, (max(1, round(w * factor)), max(1, round(h * factor))), interpolation=cv2.INTER_AREA)


MARK_FONTS = [
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf",
]


def mark_text(rng):
    """A photographer's mark that also fits a plate format."""
    letters = lambda n: "".join(rng.choice("ABCDEFGHJKLMNPRSTUVWXYZ") for _ in range(n))
    digits = lambda n: "".join(rng.choice("0123456789") for _ in range(n))
    return rng.choice([
        lambda: "\u00a9" + letters(2) + digits(3),
        lambda: letters(3) + " " + digits(3),
        lambda: "\u00a9 " + letters(4) + digits(3),
        lambda: "\u00a9" + letters(3) + digits(3),
    ])()


def watermarked(image):
    """White, partly see-through text near a corner, sometimes shadowed;
    the same picture always gets the same mark."""
    rng = random.Random(int(image[::7, ::7].sum()))
    h, w = image.shape[:2]
    size = max(14, int(h * rng.uniform(0.03, 0.06)))
    font = ImageFont.truetype(rng.choice(MARK_FONTS), size)
    text = mark_text(rng)
    base = Image.fromarray(cv2.cvtColor(image, cv2.COLOR_BGR2RGB)).convert("RGBA")
    layer = Image.new("RGBA", base.size, (0, 0, 0, 0))
    draw = ImageDraw.Draw(layer)
    left, top, right, bottom = draw.textbbox((0, 0), text, font=font)
    margin_x, margin_y = int(w * rng.uniform(0.02, 0.05)), int(h * rng.uniform(0.02, 0.05))
    x = margin_x if rng.random() < 0.5 else w - margin_x - (right - left)
    y = margin_y if rng.random() < 0.3 else h - margin_y - (bottom - top)
    alpha = int(255 * rng.uniform(0.5, 0.9))
    if rng.random() < 0.5:
        shadow = max(1, size // 15)
        draw.text((x - left + shadow, y - top + shadow), text, font=font, fill=(0, 0, 0, alpha // 2))
    draw.text((x - left, y - top), text, font=font, fill=(255, 255, 255, alpha))
    marked = Image.alpha_composite(base, layer).convert("RGB")
    return cv2.cvtColor(numpy.array(marked), cv2.COLOR_RGB2BGR)


SCALE_SMALLER, SCALE_SMALLEST, TURN_DEGREES = 0.8, 0.65, 5

# Each condition: picture -> encoded bytes.
CONDITIONS = {
    "original": lambda im: jpeg(im),
    "blur-1.2": lambda im: jpeg(cv2.GaussianBlur(im, (0, 0), 1.2)),
    "scale-0.8": lambda im: jpeg(scaled(im, SCALE_SMALLER)),
    "scale-0.65": lambda im: jpeg(scaled(im, SCALE_SMALLEST)),
    "jpeg-40": lambda im: jpeg(im, 40),
    "turned-5": lambda im: jpeg(turned(im, TURN_DEGREES)),
    "half-bright": lambda im: jpeg((im.astype(numpy.float32) * 0.5).astype(numpy.uint8)),
    "watermark": lambda im: jpeg(watermarked(im)),
    # Stored turned a quarter to the left; tag 6 turns it back to the right.
    "phone-exif-6": lambda im: (lambda b: b[:2] + exif_orientation(6) + b[2:])(
        jpeg(cv2.rotate(im, cv2.ROTATE_90_COUNTERCLOCKWISE))),
    "phone-trailer": lambda im: jpeg(im) + bytes(random.Random(1).getrandbits(8) for _ in range(1 << 20)),
}


PHONE_48MP_WIDTH = 8000


def phone_48mp(im):
    h, w = im.shape[:2]
    size = (PHONE_48MP_WIDTH, round(h * PHONE_48MP_WIDTH / w))
    return jpeg(cv2.resize(im, size, interpolation=cv2.INTER_CUBIC), 90)


def scaled_box(box, factor):
    return [round(v * factor) for v in box]


def turned_box(image, box, degrees):
    """The box around the truth's box turned with the picture."""
    x, y, bw, bh = box
    corners = numpy.array([[x, y, 1], [x + bw, y, 1], [x, y + bh, 1], [x + bw, y + bh, 1]], numpy.float64)
    turned_corners = corners @ turning(image, degrees).T
    left, top = turned_corners.min(axis=0)
    right, bottom = turned_corners.max(axis=0)
    return [round(left), round(top), round(right - left), round(bottom - top)]


# The truth's box in a condition's picture where it moves: it follows a
# scaled or turned picture, so that the plate found there is not counted as
# an extra one. A picture stored turned with EXIF 6 is read upright, and its
# box stays as given.
BOXES = {
    "scale-0.8": lambda im, box: scaled_box(box, SCALE_SMALLER),
    "scale-0.65": lambda im, box: scaled_box(box, SCALE_SMALLEST),
    "turned-5": lambda im, box: turned_box(im, box, TURN_DEGREES),
    "phone-48mp": lambda im, box: scaled_box(box, PHONE_48MP_WIDTH / im.shape[1]),
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("plates")
    parser.add_argument("out")
    parser.add_argument("--phone-48mp-count", type=int, default=20)
    parser.add_argument("--only", help="a comma list of the conditions to write")
    args = parser.parse_args()
    trailer = bytes(random.Random(1).getrandbits(8) for _ in range(1 << 20))
    CONDITIONS["phone-trailer"] = lambda im: jpeg(im) + trailer
    for name_set in SETS:
        folder = os.path.join(args.plates, name_set)
        truths = sorted(f for f in os.listdir(folder) if f.endswith(".txt"))
        for index, truth in enumerate(truths):
            line = open(os.path.join(folder, truth)).readline().rstrip("\n").split("\t")
            image = cv2.imread(os.path.join(folder, line[0]), cv2.IMREAD_COLOR)
            if image is None:
                continue
            todo = dict(CONDITIONS)
            if index < args.phone_48mp_count:
                todo["phone-48mp"] = phone_48mp
            if args.only:
                todo = {name: make for name, make in todo.items() if name in args.only.split(",")}
            for condition, make in todo.items():
                target = os.path.join(args.out, condition, name_set)
                os.makedirs(target, exist_ok=True)
                stem = os.path.splitext(line[0])[0] + ".jpg"
                with open(os.path.join(target, stem), "wb") as out:
                    out.write(make(image))
                box = line[1:5]
                if condition in BOXES:
                    box = [str(v) for v in BOXES[condition](image, [int(v) for v in box])]
                with open(os.path.join(target, os.path.splitext(stem)[0] + ".txt"), "w") as out:
                    out.write("\t".join([stem] + box + line[5:]) + "\n")


if __name__ == "__main__":
    main()
