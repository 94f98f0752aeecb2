#!/usr/bin/env python3
"""The image of the interface and asset-group tests, written with the standard library.

    make_interface_images.py FILE

A 64 x 32 picture of solid blocks 10 x 10, one colour each; interface.json cuts its
sprites 2 pixels inside them, so stretched sprites sample only their own colour.
The tests keep the same colours.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools"))
import rectpng  # noqa: E402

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
    rects = [(((i % 6) * 10, (i // 6) * 10, 10, 10), colour + (255,)) for i, colour in enumerate(BLOCKS)]
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(rectpng.png(64, 32, rects))


if __name__ == "__main__":
    main(sys.argv[1])
