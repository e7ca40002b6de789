#!/usr/bin/env python3
"""Writes the program's icon (a white lightning bolt on the accent-coloured rounded square of
the front-end's logo) as a Windows .ico with PNG images of 16, 24, 32, 48, 64 and 256 pixels.

    make_icon.py OUT.ico

Drawn here rather than kept as a binary so the icon follows the design in one readable place;
pixels are supersampled 4 x 4 for smooth edges. Only the standard library is used.
"""
import struct
import sys
import zlib

ACCENT = (0x8b, 0x7d, 0xff)   # the front-end's --accent
BOLT = [(0.56, 0.10), (0.26, 0.56), (0.48, 0.56), (0.42, 0.90), (0.74, 0.42), (0.52, 0.42), (0.60, 0.10)]


def inside_polygon(x, y, poly):
    hit = False
    j = len(poly) - 1
    for i in range(len(poly)):
        xi, yi = poly[i]
        xj, yj = poly[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            hit = not hit
        j = i
    return hit


def inside_rounded(x, y, r=0.2):
    cx = min(max(x, r), 1 - r)
    cy = min(max(y, r), 1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def pixels(size):
    rows = []
    n = 4
    for py in range(size):
        row = bytearray()
        for px in range(size):
            bg = bolt = 0
            for sy in range(n):
                for sx in range(n):
                    x = (px + (sx + 0.5) / n) / size
                    y = (py + (sy + 0.5) / n) / size
                    if inside_rounded(x, y):
                        bg += 1
                        if inside_polygon(x, y, BOLT):
                            bolt += 1
            total = n * n
            alpha = bg / total
            if bg:
                w = bolt / bg
                colour = [round(c * (1 - w) + 255 * w) for c in ACCENT]
            else:
                colour = [0, 0, 0]
            row += bytes(colour + [round(alpha * 255)])
        rows.append(bytes(row))
    return rows


def png(size):
    raw = b"".join(b"\x00" + r for r in pixels(size))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    sizes = [16, 24, 32, 48, 64, 256]
    images = [png(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for s, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b"".join(images)
    with open(sys.argv[1], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
