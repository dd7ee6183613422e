"""What a camera and the engine's crop do to a row: perspective, rotation,
low resolution, blur, lighting, noise and compression; from variety 3 also
gate-camera stills (small, soft, strongly compressed plates), from variety 4
also soft photos (plates of middle size out of focus)."""

import math

import cv2
import numpy as np

from .. import HEIGHT, WIDTH


# From variety 3, the share of rows made as a gate camera's still.
CAMERA_SHARE = 0.3
# From variety 4, the share of the other rows made as a soft photo.
SOFT_SHARE = 0.35


def degrade(rng, grey, row, variety=0):
    """The reader's input (HEIGHT x WIDTH, 8 bits) cut from a grey canvas
    around the characters' box row = (x0, y0, x1, y1)."""
    quad = crop_quad(rng, row, 8 if variety >= 3 else 5)
    if variety >= 3 and rng.random() < CAMERA_SHARE:
        return camera_still(rng, grey, quad, row[3] - row[1])
    if variety >= 4 and rng.random() < SOFT_SHARE:
        return soft_photo(rng, grey, quad, row[3] - row[1])
    # Low resolution: the characters end up 11 to 36 pixels high.
    scale = rng.uniform(0.35, 1.0) if rng.random() < 0.5 else 1.0
    sigma = rng.uniform(0.2, 1.3) / max(scale, 0.3)
    blurred = cv2.GaussianBlur(grey, (0, 0), sigma * (quad[1, 0] - quad[0, 0]) / WIDTH / 3 + 0.3)
    small = cut(blurred, quad, scale, cv2.INTER_AREA)
    if rng.random() < 0.2:  # motion blur
        k = np.zeros((5, 5), np.float32)
        k[2, :] = 1
        k = cv2.warpAffine(k, cv2.getRotationMatrix2D((2, 2), rng.uniform(0, 180), 1), (5, 5))
        small = cv2.filter2D(small, -1, k / max(k.sum(), 1e-3))
    small = light(rng, small)
    if rng.random() < 0.6:
        small = compressed(small, int(rng.integers(15, 95)))
    return cv2.resize(small, (WIDTH, HEIGHT), interpolation=cv2.INTER_LINEAR)


def cut(grey, quad, scale, interpolation):
    """The quadrilateral of the canvas straightened to the reader's size
    times scale (at least 16 x 8 pixels)."""
    sw, sh = max(16, int(WIDTH * scale)), max(8, int(HEIGHT * scale))
    target = np.array([[0, 0], [sw, 0], [sw, sh], [0, sh]], np.float32)
    return cv2.warpPerspective(grey, cv2.getPerspectiveTransform(quad, target), (sw, sh), flags=interpolation,
                               borderMode=cv2.BORDER_REPLICATE)


def compressed(small, quality):
    """The row after JPEG compression at the quality."""
    ok, data = cv2.imencode(".jpg", small, [cv2.IMWRITE_JPEG_QUALITY, quality])
    return cv2.imdecode(data, cv2.IMREAD_GRAYSCALE)


def camera_still(rng, grey, quad, char_height):
    """The row as a gate camera gives it: the plate small (characters about
    8 to 26 pixels high), softened at the sensor's resolution by focus and
    lens (Gaussian, sigma up to 1.6 pixels there but at most 0.11 of the
    characters' height, beyond which nobody reads them), sometimes moving,
    then compressed hard; the engine enlarges the crop to the reader's size."""
    small, sensor_height = at_sensor(grey, quad, rng.uniform(0.25, 0.65), char_height)
    small = cv2.GaussianBlur(small, (0, 0), rng.uniform(0.3, max(0.35, min(1.6, 0.11 * sensor_height))))
    if rng.random() < 0.15:  # the car moving: a short horizontal smear
        k = np.zeros((1, int(rng.integers(2, 5))), np.float32) + 1
        small = cv2.filter2D(small, -1, k / k.sum())
    small = light(rng, small)
    if rng.random() < 0.85:
        small = compressed(small, int(rng.integers(20, 75)))
    interpolation = cv2.INTER_LINEAR if rng.random() < 0.7 else cv2.INTER_CUBIC
    return cv2.resize(small, (WIDTH, HEIGHT), interpolation=interpolation)


def at_sensor(grey, quad, scale, char_height):
    """The crop at scale of the reader's size, as a sensor samples it, and
    the characters' height there."""
    per_pixel = (quad[1, 0] - quad[0, 0]) / max(16, int(WIDTH * scale))  # canvas pixels per sensor pixel
    small = cut(cv2.GaussianBlur(grey, (0, 0), 0.5 * per_pixel), quad, scale, cv2.INTER_LINEAR)
    return small, char_height * small.shape[0] / float(quad[3, 1] - quad[0, 1])


def soft_photo(rng, grey, quad, char_height):
    """The row of a photo slightly out of focus: characters about 10 to 40
    pixels high, softened by a Gaussian of sigma 0.5 to 2 pixels there (at
    most 0.09 of their height), mildly compressed; the engine enlarges or
    shrinks the crop to the reader's size. Gate-camera stills are smaller
    and compressed harder; this is the blur of a sharper camera slightly
    off focus, which the reader had seen little of."""
    small, sensor_height = at_sensor(grey, quad, rng.uniform(0.35, 1.0), char_height)
    small = cv2.GaussianBlur(small, (0, 0), rng.uniform(0.5, max(0.55, min(2.0, 0.09 * sensor_height))))
    small = light(rng, small)
    if rng.random() < 0.6:
        small = compressed(small, int(rng.integers(40, 95)))
    interpolation = cv2.INTER_LINEAR if rng.random() < 0.7 else cv2.INTER_CUBIC
    return cv2.resize(small, (WIDTH, HEIGHT), interpolation=interpolation)


def crop_quad(rng, row, turn=5):
    """The crop the engine cuts: the row with margins, as a slightly
    misjudged quadrilateral (perspective, rotation of up to turn degrees,
    detection error)."""
    x0, y0, x1, y1 = row
    h = y1 - y0
    ml, mr = rng.uniform(0.1, 1.0, 2) * h
    mt, mb = rng.uniform(0.08, 0.45, 2) * h
    quad = np.array([[x0 - ml, y0 - mt], [x1 + mr, y0 - mt], [x1 + mr, y1 + mb], [x0 - ml, y1 + mb]],
                    np.float32)
    quad += rng.normal(0, 0.06 * h, quad.shape).astype(np.float32)
    angle = math.radians(rng.uniform(-turn, turn))
    centre = quad.mean(axis=0)
    rot = np.array([[math.cos(angle), -math.sin(angle)], [math.sin(angle), math.cos(angle)]], np.float32)
    return (quad - centre) @ rot.T + centre


def light(rng, small):
    """Lighting: gain, offset, gamma, a gradient and sometimes glare; then
    sensor noise. Gives 8 bits."""
    sh, sw = small.shape
    small = small * rng.uniform(0.4, 1.2) + rng.uniform(-40, 60)
    gx = np.linspace(-1, 1, sw, dtype=np.float32)[None, :] * rng.uniform(-50, 50)
    gy = np.linspace(-1, 1, sh, dtype=np.float32)[:, None] * rng.uniform(-30, 30)
    small = small + gx + gy
    if rng.random() < 0.05:
        cx, cy = rng.uniform(0, sw), rng.uniform(0, sh)
        yy, xx = np.mgrid[0:sh, 0:sw]
        small += 150 * np.exp(-((xx - cx) ** 2 + (yy - cy) ** 2) / (2 * (sh * 0.4) ** 2))
    small = np.clip(small, 0, 255)
    small = 255 * (small / 255) ** rng.uniform(0.6, 1.6)
    small += rng.normal(0, rng.uniform(0, 8), small.shape)
    return np.clip(small, 0, 255).astype(np.uint8)

