#!/usr/bin/env python3
"""The images of the sample scene, written with the standard library.

    make_images.py FOLDER
"""
import os
import struct
import sys
import zlib

RED = (255, 0, 0, 255)
GREEN = (0, 255, 0, 255)
YELLOW = (255, 255, 0, 255)

IMAGES = {
    "data/sheets/scene.png": (32, 32, [((0, 0, 16, 16), RED), ((16, 0, 16, 16), GREEN), ((0, 16, 32, 8), YELLOW)]),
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
