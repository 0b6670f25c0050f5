#!/usr/bin/env python3
"""Draws the Pelikent mark and writes the logo and every icon file.

    python3 shell/icons/art/make_art.py

Writes src/logo.png (1024 x 1024, opaque RGB) and shell/icons/: 32x32.png,
128x128.png, 128x128@2x.png, icon.png and icon.ico (PNG-stored 16, 24, 32,
48, 64 and 256 pixel images, in that order). Python 3 standard library only,
so the artwork can be rebuilt on any machine.

The mark is a "P" whose bowl is a pelican's head, with a long beak and its
pouch reaching out of the bowl. Every shape is a signed distance field in a
unit square, so each size is drawn at its own resolution, anti-aliased by
the distance to the edge, instead of being scaled down from the big one.
"""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))

NAVY = (0x07, 0x1B, 0x2C)
DEEP = (0x0E, 0x2F, 0x4C)
BLUE = (0x1E, 0x6F, 0xD9)
SKY = (0x8C, 0xC8, 0xFF)
WHITE = (0xFF, 0xFF, 0xFF)


# --- signed distances (negative inside), unit-square coordinates, y down ----

def segment(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0.0 else ((px - ax) * dx + (py - ay) * dy) / length2
    t = min(1.0, max(0.0, t))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def rounded_box(px, py, cx, cy, half_w, half_h, radius):
    qx = abs(px - cx) - half_w + radius
    qy = abs(py - cy) - half_h + radius
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


def polygon(px, py, points):
    """Exact distance to a simple polygon, sign by the even-odd rule."""
    d = float("inf")
    inside = False
    n = len(points)
    for i in range(n):
        ax, ay = points[i]
        bx, by = points[(i + 1) % n]
        d = min(d, segment(px, py, ax, ay, bx, by))
        if (ay > py) != (by > py) and px < ax + (py - ay) * (bx - ax) / (by - ay):
            inside = not inside
    return -d if inside else d


# --- the mark -----------------------------------------------------------------

STEM_X = 0.315
TOP_Y = 0.255
FOOT_Y = 0.775
STROKE = 0.072          # half the stroke width of the P
BOWL_R = 0.150          # radius of the bowl's centre line
BOWL_CX = STEM_X + 0.135
BOWL_CY = TOP_Y + BOWL_R
EYE = (BOWL_CX + 0.035, TOP_Y + 0.0, 0.026)

# The beak leaves the bowl at its right and points down to the right, its
# tip slightly hooked; the pouch hangs under it as a curve that runs back
# into the bowl's lower stroke.
BEAK_ROOT_TOP = (0.560, 0.300)
BEAK_ROOT_LOW = (0.590, 0.440)
BEAK_TIP = (0.845, 0.545)
BEAK_HOOK = (0.815, 0.575)


def bezier(a, c, b, steps):
    return [((1 - t) ** 2 * a[0] + 2 * (1 - t) * t * c[0] + t * t * b[0],
             (1 - t) ** 2 * a[1] + 2 * (1 - t) * t * c[1] + t * t * b[1])
            for t in (i / steps for i in range(steps + 1))]


BEAK = ([BEAK_ROOT_TOP] + bezier((0.700, 0.395), (0.800, 0.455), BEAK_TIP, 6)
        + [BEAK_HOOK, BEAK_ROOT_LOW])
POUCH = [BEAK_ROOT_LOW] + bezier((0.800, 0.560), (0.730, 0.700), (0.470, 0.640), 14)

def letter_p(px, py):
    stem = segment(px, py, STEM_X, TOP_Y, STEM_X, FOOT_Y)
    top = segment(px, py, STEM_X, TOP_Y, BOWL_CX, TOP_Y)
    bottom = segment(px, py, STEM_X, BOWL_CY + BOWL_R, BOWL_CX, BOWL_CY + BOWL_R)
    if px >= BOWL_CX:
        arc = abs(math.hypot(px - BOWL_CX, py - BOWL_CY) - BOWL_R)
    else:
        arc = float("inf")
    return min(stem, top, bottom, arc) - STROKE


def eye(px, py):
    return math.hypot(px - EYE[0], py - EYE[1]) - EYE[2]


def beak(px, py):
    return polygon(px, py, BEAK) - 0.012


def pouch(px, py):
    return polygon(px, py, POUCH) - 0.010


def background_rgb(px, py):
    """The splash card's gradient with a blue glow in the upper left."""
    t = min(1.0, max(0.0, (px * 0.34 + py * 0.94) / 1.28))
    base = mix(DEEP, NAVY, t)
    glow = max(0.0, 1.0 - math.hypot(px - 0.18, py - 0.12) / 0.85)
    return mix(base, BLUE, 0.38 * glow * glow)


def letter_rgb(px, py):
    return mix(WHITE, SKY, min(1.0, max(0.0, (py - 0.2) / 0.6)))


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


# Layers from the bottom up: distance field, colour, bounding box.
LAYERS = [
    (pouch, lambda px, py: BLUE, (0.44, 0.42, 0.82, 0.70)),
    (beak, lambda px, py: mix(SKY, BLUE, 0.30), (0.54, 0.28, 0.87, 0.60)),
    (letter_p, letter_rgb, (0.23, 0.17, 0.70, 0.86)),
    (eye, lambda px, py: NAVY, (0.44, 0.21, 0.54, 0.30)),
]

# The beak makes the mark heavier on the right; move it all left to balance.
MARK_SHIFT = 0.045


def shifted(layer):
    distance, colour, (x0, y0, x1, y1) = layer
    return (lambda px, py: distance(px + MARK_SHIFT, py),
            lambda px, py: colour(px + MARK_SHIFT, py),
            (x0 - MARK_SHIFT, y0, x1 - MARK_SHIFT, y1))


class Canvas:
    def __init__(self, size, mask=None):
        self.size = size
        self.rgb = [0.0] * (size * size * 3)
        self.alpha = [1.0] * (size * size)
        self.mask = mask

    def fill_background(self):
        n = self.size
        for y in range(n):
            for x in range(n):
                r, g, b = background_rgb((x + 0.5) / n, (y + 0.5) / n)
                i = (y * n + x) * 3
                self.rgb[i], self.rgb[i + 1], self.rgb[i + 2] = r, g, b

    def paint(self, distance, colour, box):
        n = self.size
        x0, y0 = max(0, int(box[0] * n) - 1), max(0, int(box[1] * n) - 1)
        x1, y1 = min(n, int(box[2] * n) + 2), min(n, int(box[3] * n) + 2)
        for y in range(y0, y1):
            py = (y + 0.5) / n
            for x in range(x0, x1):
                px = (x + 0.5) / n
                cover = 0.5 - distance(px, py) * n
                if cover <= 0.0:
                    continue
                cover = min(cover, 1.0)
                c = colour(px, py)
                i = (y * n + x) * 3
                for k in range(3):
                    self.rgb[i + k] += (c[k] - self.rgb[i + k]) * cover

    def clip_rounded(self, radius):
        """Transparent outside a rounded square (icons; the logo stays square)."""
        n = self.size
        for y in range(n):
            for x in range(n):
                d = rounded_box((x + 0.5) / n, (y + 0.5) / n, 0.5, 0.5, 0.5, 0.5, radius)
                self.alpha[y * n + x] = min(1.0, max(0.0, 0.5 - d * n))

    def rows(self, with_alpha):
        n = self.size
        for y in range(n):
            row = bytearray()
            for x in range(n):
                i = y * n + x
                for k in range(3):
                    row.append(to_byte(self.rgb[i * 3 + k]))
                if with_alpha:
                    row.append(to_byte(self.alpha[i] * 255.0))
            yield bytes(row)


def to_byte(value):
    return max(0, min(255, int(value + 0.5)))


def draw(size, rounded):
    canvas = Canvas(size)
    canvas.fill_background()
    for distance, colour, box in map(shifted, LAYERS):
        canvas.paint(distance, colour, box)
    if rounded:
        # 22 of 84, the radius the splash page rounds the logo by.
        canvas.clip_rounded(22.0 / 84.0)
    return canvas


# --- files --------------------------------------------------------------------

def png_bytes(canvas, with_alpha):
    """8-bit RGB or RGBA, not interlaced, every row with the Up filter."""
    n = canvas.size
    stride = n * (4 if with_alpha else 3)
    previous = bytes(stride)
    raw = bytearray()
    for row in canvas.rows(with_alpha):
        raw.append(2)
        raw.extend((a - b) & 0xFF for a, b in zip(row, previous))
        previous = row

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    colour_type = 6 if with_alpha else 2
    header = struct.pack(">IIBBBBB", n, n, 8, colour_type, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def ico_bytes(images):
    """An ICO directory whose images are stored as PNG (sizes up to 256)."""
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries, data = b"", b""
    for size, png in images:
        side = 0 if size == 256 else size
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(png), offset + len(data))
        data += png
    return header + entries + data


def write(path, data):
    full = os.path.join(ROOT, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "wb") as out:
        out.write(data)
    print(f"{path}: {len(data)} bytes")


def main():
    write("src/logo.png", png_bytes(draw(1024, rounded=False), with_alpha=False))
    icons = {size: png_bytes(draw(size, rounded=True), with_alpha=True)
             for size in (16, 24, 32, 48, 64, 128, 256, 512)}
    write("shell/icons/32x32.png", icons[32])
    write("shell/icons/128x128.png", icons[128])
    write("shell/icons/128x128@2x.png", icons[256])
    write("shell/icons/icon.png", icons[512])
    write("shell/icons/icon.ico", ico_bytes([(s, icons[s]) for s in (16, 24, 32, 48, 64, 256)]))


if __name__ == "__main__":
    main()
