#!/usr/bin/env python3
"""The PNG images of the game tests' bundle, written with the standard library.

    make_images.py FOLDER

Every image is transparent except for solid rectangles, listed here with their colours;
the tests keep the same numbers.
"""
import os
import struct
import sys
import zlib

RED = (255, 0, 0, 255)
GREEN = (0, 255, 0, 255)
BLUE = (0, 0, 255, 255)
WHITE = (255, 255, 255, 255)

IMAGES = {
    "res/sheet.png": (16, 16, [((1, 1, 5, 7), GREEN), ((8, 1, 6, 2), RED), ((8, 5, 2, 2), BLUE)]),
    "res/glyphs/font1.png": (32, 16, [((0, 0, 10, 8), RED), ((11, 0, 12, 10), BLUE)]),
    "res/glyphs/font2.png": (16, 16, [((0, 0, 6, 6), GREEN), ((8, 0, 4, 4), WHITE)]),
}


def png(width, height, rects):
    rows = []
    for y in range(height):
        row = bytearray(b"\0")
        for x in range(width):
            colour = (0, 0, 0, 0)
            for (rx, ry, rw, rh), c in rects:
                if rx <= x < rx + rw and ry <= y < ry + rh:
                    colour = c
            row += bytes(colour)
        rows.append(bytes(row))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"".join(rows)))
            + chunk(b"IEND", b""))


def main(folder):
    for name, (w, h, rects) in IMAGES.items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(png(w, h, rects))


if __name__ == "__main__":
    main(sys.argv[1])
