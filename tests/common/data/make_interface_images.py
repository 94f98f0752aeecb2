#!/usr/bin/env python3
"""The image of the interface and asset-group tests, written with the standard library.

    make_interface_images.py FILE

A 64 x 32 picture of solid blocks 10 x 10, one colour each; interface.json cuts its
sprites 2 pixels inside them, so stretched sprites sample only their own colour.
The tests keep the same colours.
"""
import os
import struct
import sys
import zlib

BLOCKS = [
    (255, 0, 0),      # topLeft
    (0, 255, 0),      # topRight
    (0, 0, 255),      # bottomLeft
    (255, 255, 0),    # bottomRight
    (255, 0, 255),    # topMiddle
    (0, 255, 255),    # bottomMiddle
    (255, 128, 0),    # left
    (128, 0, 255),    # right
    (0, 128, 0),      # center
    (255, 255, 255),  # glyphs
]


def main(path):
    width, height = 64, 32
    rows = []
    for y in range(height):
        row = bytearray(b"\0")
        for x in range(width):
            i = (y // 10) * 6 + x // 10
            if x < 60 and y < 20 and i < len(BLOCKS):
                row += bytes(BLOCKS[i] + (255,))
            else:
                row += bytes((0, 0, 0, 0))
        rows.append(bytes(row))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"".join(rows)))
                + chunk(b"IEND", b""))


if __name__ == "__main__":
    main(sys.argv[1])
