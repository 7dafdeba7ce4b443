#!/usr/bin/env python3
"""Draws the desktop program's pictures and writes them as PNG files.

Everything here is drawn from simple shapes; no outside image is used. Run it
from any folder: the PNG files land beside this script. The build compiles the
PNG files into the program, so this only needs running when a picture changes.

  aboutback.png       33 x 211  background of the About dialog: a vertical
                                gradient from (51,72,135) to (0,15,56)
  programiconbmp.png  32 x 32   the program's picture (a photograph under a
                                magnifying glass)
  voltrix.png         60 x 62   the maker's logo
  programicon.png     16 x 16   window icon, with transparency
  programicon32.png   32 x 32   the same icon at the sizes the window and the
  programicon48.png   48 x 48   desktop's icon theme ask for, all drawn from
  programicon128.png 128 x 128  one design so they match
  programicon256.png 256 x 256
  programicon.svg     scalable  the same design as vector shapes

The icons are installed into the desktop's icon theme as well; the window
takes the 16, 32 and 48 pixel ones from the program itself.
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLES = 4  # supersampling per axis, for smooth edges


def write_png(path, width, height, pixels, alpha):
    """pixels: rows of (r, g, b) or (r, g, b, a) tuples."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)  # filter type None
        for px in row:
            raw.extend(px[:4] if alpha else px[:3])

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    colour_type = 6 if alpha else 2
    header = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", header))
        f.write(chunk(b"IDAT", zlib.compress(bytes(raw), 9)))
        f.write(chunk(b"IEND", b""))


# --- shapes: each is a test (x, y) -> bool in picture coordinates -------------
def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x < x1 and y0 <= y < y1


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r_out, r_in):
    return lambda x, y: r_in * r_in <= (x - cx) ** 2 + (y - cy) ** 2 <= r_out * r_out


def rounded(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x < x1 and y0 <= y < y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def bar(xa, ya, xb, yb, half_width):
    """A thick line from (xa, ya) to (xb, yb) with round ends."""
    dx, dy = xb - xa, yb - ya
    length2 = dx * dx + dy * dy

    def inside(x, y):
        t = max(0.0, min(1.0, ((x - xa) * dx + (y - ya) * dy) / length2))
        px, py = xa + t * dx, ya + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= half_width * half_width
    return inside


def both(a, b):
    return lambda x, y: a(x, y) and b(x, y)


def draw(width, height, background, layers):
    """Paints layers (shape, colour) in order over background, supersampled.
    background may be a function of y, and may carry an alpha value."""
    rows = []
    for py in range(height):
        row = []
        for px in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = px + (sx + 0.5) / SAMPLES
                    y = py + (sy + 0.5) / SAMPLES
                    colour = background(y) if callable(background) else background
                    for shape, c in layers:
                        if shape(x, y):
                            colour = c
                    if len(colour) == 3:
                        colour = (*colour, 255)
                    for i in range(4):
                        acc[i] += colour[i]
            n = SAMPLES * SAMPLES
            row.append(tuple(int(round(v / n)) for v in acc))
        rows.append(row)
    return rows


def gradient(top, bottom, height):
    def colour(y):
        t = min(max((y - 0.5) / (height - 1), 0.0), 1.0)
        return tuple(int(round(a + (b - a) * t)) for a, b in zip(top, bottom))
    return colour


# --- the pictures -----------------------------------------------------------------
def about_background():
    top, bottom = (51, 72, 135), (0, 15, 56)
    w, h = 33, 211
    # Exact end colours on the first and last rows, linear between them.
    rows = []
    for y in range(h):
        t = y / (h - 1)
        c = tuple(int(round(a + (b - a) * t)) for a, b in zip(top, bottom))
        rows.append([c] * w)
    return w, h, rows


def photo_layers(scale, ox, oy):
    """A photograph (white frame, sky, sun, hills) under a magnifying glass."""
    s = scale
    photo = rounded(ox + 2 * s, oy + 4 * s, ox + 26 * s, oy + 24 * s, 1.5 * s)
    inner = rect(ox + 4 * s, oy + 6 * s, ox + 24 * s, oy + 22 * s)
    return [
        (photo, (245, 245, 240)),
        (inner, (110, 170, 235)),
        (both(inner, disc(ox + 18 * s, oy + 10 * s, 2.6 * s)), (255, 214, 60)),
        (both(inner, disc(ox + 9 * s, oy + 27 * s, 10 * s)), (60, 150, 70)),
        (both(inner, disc(ox + 21 * s, oy + 30 * s, 10 * s)), (40, 120, 55)),
        (bar(ox + 24 * s, oy + 24 * s, ox + 29.5 * s, oy + 29.5 * s, 1.8 * s), (90, 60, 30)),
        (disc(ox + 20 * s, oy + 20 * s, 5.2 * s), (200, 225, 250)),
        (ring(ox + 20 * s, oy + 20 * s, 6.4 * s, 4.8 * s), (60, 60, 70)),
    ]


def program_picture():
    w = h = 32
    background = gradient((51, 72, 135), (40, 60, 120), h)
    return w, h, draw(w, h, background, photo_layers(1.0, 0.5, 0))


ICON_SIZES = (16, 32, 48, 128, 256)


def program_icon(size=16):
    # The design is 32 units wide; the offset grows with the scale so every
    # size frames the picture as the 16-pixel icon does.
    scale = size / 32
    layers = photo_layers(scale, scale, 0)
    return size, size, draw(size, size, (0, 0, 0, 0), [(s, (*c, 255)) for s, c in layers])


def icon_file_name(size):
    return "programicon.png" if size == 16 else "programicon%d.png" % size


def hill_path(cx, cy, r, x0, x1, bottom, ox):
    """The part of a disc above bottom and between x0 and x1 as an SVG path:
    the hills are cut to the photograph by their outline, not by a clip path,
    which not every icon renderer honours."""
    def edge(x):
        return cy - math.sqrt(r * r - (x - cx) ** 2)

    half = math.sqrt(r * r - (bottom - cy) ** 2)
    left, right = max(cx - half, x0), min(cx + half, x1)
    return "M%g,%g L%g,%g A%g,%g 0 0 1 %g,%g L%g,%g Z" % (
        ox + left, bottom, ox + left, round(edge(left), 3), r, r,
        ox + right, round(edge(right), 3), ox + right, bottom)


def program_icon_svg():
    """The icon's shapes as SVG, in the units of photo_layers at scale 1 with
    the offset program_icon() gives them (1 unit)."""
    o = 1.0

    def colour(c):
        return "#%02x%02x%02x" % c

    def at(v):
        return "%g" % (o + v)

    parts = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 32 32">',
        '  <title>Salvora</title>',
        '  <rect x="%s" y="4" width="24" height="20" rx="1.5" fill="%s"/>' % (at(2), colour((245, 245, 240))),
        '  <rect x="%s" y="6" width="20" height="16" fill="%s"/>' % (at(4), colour((110, 170, 235))),
        '  <circle cx="%s" cy="10" r="2.6" fill="%s"/>' % (at(18), colour((255, 214, 60))),
        '  <path d="%s" fill="%s"/>' % (hill_path(9, 27, 10, 4, 24, 22, o), colour((60, 150, 70))),
        '  <path d="%s" fill="%s"/>' % (hill_path(21, 30, 10, 4, 24, 22, o), colour((40, 120, 55))),
        '  <line x1="%s" y1="24" x2="%s" y2="29.5" stroke="%s" stroke-width="3.6" stroke-linecap="round"/>'
        % (at(24), at(29.5), colour((90, 60, 30))),
        '  <circle cx="%s" cy="20" r="5.2" fill="%s"/>' % (at(20), colour((200, 225, 250))),
        '  <circle cx="%s" cy="20" r="5.6" fill="none" stroke="%s" stroke-width="1.6"/>'
        % (at(20), colour((60, 60, 70))),
        '</svg>',
    ]
    return "\n".join(parts) + "\n"


def maker_logo():
    w, h = 60, 62
    background = gradient((20, 38, 95), (10, 28, 80), h)
    cx, cy = 30, 31
    blue, light = (0, 128, 255), (150, 200, 255)
    layers = [
        (disc(cx, cy, 27), (12, 30, 78)),
        (ring(cx, cy, 27, 24), blue),
        # The maker's initial: a broad T whose stem ends in a point.
        (rect(15, 15, 45, 22), light),
        (rect(26.5, 15, 33.5, 40), light),
        (lambda x, y: 40 <= y <= 48 and abs(x - cx) <= 3.5 * (48 - y) / 8, light),
        # Two sparks at the arms' ends.
        (disc(15, 18.5, 3.5), blue),
        (disc(45, 18.5, 3.5), blue),
    ]
    return w, h, draw(w, h, background, layers)


def main():
    for name, make, alpha in (
        ("aboutback.png", about_background, False),
        ("programiconbmp.png", program_picture, False),
        ("voltrix.png", maker_logo, False),
    ) + tuple((icon_file_name(size), lambda size=size: program_icon(size), True) for size in ICON_SIZES):
        w, h, rows = make()
        write_png(os.path.join(HERE, name), w, h, rows, alpha)
        print(name, w, "x", h)
    with open(os.path.join(HERE, "programicon.svg"), "w", encoding="utf-8") as f:
        f.write(program_icon_svg())
    print("programicon.svg")


if __name__ == "__main__":
    main()
