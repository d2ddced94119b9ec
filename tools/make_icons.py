#!/usr/bin/env python3
"""Draws the program's three icons (uninstall, register, update) as simple
geometric pictures and writes them as ICO files with a 32x32 and a 16x16
image each: 16-colour images with a transparency mask, which keep the
program small.

Usage: make_icons.py [output folder]   (default: src/iscript/uninstall/icons)
"""
import os
import struct
import sys

SIZES = (32, 16)
SAMPLES = 4  # per axis: a pixel takes the colour most of its samples have
PALETTE_SIZE = 16


def box(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r_out, r_in):
    outer, inner = disc(cx, cy, r_out), disc(cx, cy, r_in)
    return lambda x, y: outer(x, y) and not inner(x, y)


def bar(x0, y0, x1, y1, half_width):
    """A thick line segment from (x0, y0) to (x1, y1)."""
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy

    def inside(x, y):
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
        px, py = x0 + t * dx, y0 + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= half_width ** 2
    return inside


def triangle(a, b, c):
    def side(p, q, x, y):
        return (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0])

    def inside(x, y):
        s1, s2, s3 = side(a, b, x, y), side(b, c, x, y), side(c, a, x, y)
        return (s1 >= 0 and s2 >= 0 and s3 >= 0) or (s1 <= 0 and s2 <= 0 and s3 <= 0)
    return inside


# Each picture is a list of layers (shape, BGR colour), painted in order, in
# coordinates from 0 to 1.
UNINSTALL = [
    (box(0.12, 0.30, 0.72, 0.90), (0x30, 0x60, 0xA0)),      # a box
    (box(0.16, 0.34, 0.68, 0.86), (0x60, 0xA0, 0xD8)),
    (box(0.12, 0.30, 0.72, 0.40), (0x30, 0x60, 0xA0)),      # its lid
    (disc(0.72, 0.30, 0.24), (0x20, 0x20, 0xC0)),           # a red disc
    (bar(0.62, 0.20, 0.82, 0.40, 0.05), (0xFF, 0xFF, 0xFF)),  # with a cross
    (bar(0.82, 0.20, 0.62, 0.40, 0.05), (0xFF, 0xFF, 0xFF)),
]

REGISTER = [
    (box(0.18, 0.06, 0.78, 0.94), (0x50, 0x50, 0x50)),      # a sheet
    (box(0.22, 0.10, 0.74, 0.90), (0xFF, 0xFF, 0xFF)),
    (box(0.30, 0.22, 0.66, 0.27), (0x90, 0x90, 0x90)),      # lines of a form
    (box(0.30, 0.36, 0.66, 0.41), (0x90, 0x90, 0x90)),
    (box(0.30, 0.50, 0.56, 0.55), (0x90, 0x90, 0x90)),
    (bar(0.44, 0.74, 0.56, 0.86, 0.06), (0x30, 0xA0, 0x30)),  # a tick
    (bar(0.56, 0.86, 0.86, 0.56, 0.06), (0x30, 0xA0, 0x30)),
]

UPDATE = [
    (disc(0.5, 0.5, 0.46), (0x30, 0x90, 0x30)),             # a green disc
    (ring(0.5, 0.5, 0.46, 0.40), (0x20, 0x60, 0x20)),
    (triangle((0.5, 0.16), (0.80, 0.50), (0.20, 0.50)), (0xFF, 0xFF, 0xFF)),  # up arrow
    (box(0.40, 0.48, 0.60, 0.82), (0xFF, 0xFF, 0xFF)),
]

PICTURES = {"uninstall.ico": UNINSTALL, "register.ico": REGISTER, "update.ico": UPDATE}


def render(layers, size):
    """Rows top to bottom of pixels: a BGR colour, or None for transparent."""
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            votes = {}
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) / size
                    y = (py + (sy + 0.5) / SAMPLES) / size
                    colour = None
                    for shape, bgr in layers:
                        if shape(x, y):
                            colour = bgr
                    votes[colour] = votes.get(colour, 0) + 1
            row.append(max(votes, key=lambda c: (votes[c], c is not None)))
        rows.append(row)
    return rows


def image_data(rows, palette):
    """BITMAPINFOHEADER, palette, bottom-up 4-bit pixels and the 1-bit AND mask."""
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, 0, 0, 0, PALETTE_SIZE, 0)
    colours = b"".join(bytes(c) + b"\0" for c in palette)
    colours += bytes(4 * (PALETTE_SIZE - len(palette)))
    pixel_stride = ((size * 4 + 31) // 32) * 4
    mask_stride = ((size + 31) // 32) * 4
    pixels, mask = bytearray(), bytearray()
    for row in reversed(rows):
        line, mask_line = bytearray(pixel_stride), bytearray(mask_stride)
        for x, colour in enumerate(row):
            if colour is None:
                mask_line[x // 8] |= 0x80 >> (x % 8)
                index = 0
            else:
                index = palette.index(colour)
            line[x // 2] |= index << (4 if x % 2 == 0 else 0)
        pixels += line
        mask += mask_line
    return header + colours + bytes(pixels) + bytes(mask)


def make_icon(layers):
    # Index 0 (black) stands under the transparent pixels.
    palette = [(0, 0, 0)] + sorted({bgr for _, bgr in layers} - {(0, 0, 0)})
    assert len(palette) <= PALETTE_SIZE
    images = [image_data(render(layers, size), palette) for size in SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip(SIZES, images):
        out += struct.pack("<BBBBHHII", size, size, PALETTE_SIZE, 0, 1, 4, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        here, os.pardir, "src", "iscript", "uninstall", "icons")
    os.makedirs(folder, exist_ok=True)
    for name, layers in PICTURES.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(make_icon(layers))
    return 0


if __name__ == "__main__":
    sys.exit(main())
