#!/usr/bin/env python3
"""The PNG images of the game tests' bundle, written with the standard library.

    make_images.py FOLDER

Every image is transparent except for solid rectangles, listed here with their colours;
the tests keep the same numbers.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools"))
import rectpng  # noqa: E402

RED = (255, 0, 0, 255)
GREEN = (0, 255, 0, 255)
BLUE = (0, 0, 255, 255)
WHITE = (255, 255, 255, 255)

IMAGES = {
    "res/sheet.png": (16, 16, [((1, 1, 5, 7), GREEN), ((8, 1, 6, 2), RED), ((8, 5, 2, 2), BLUE)]),
    "res/glyphs/font1.png": (32, 16, [((0, 0, 10, 8), RED), ((11, 0, 12, 10), BLUE)]),
    "res/glyphs/font2.png": (16, 16, [((0, 0, 6, 6), GREEN), ((8, 0, 4, 4), WHITE)]),
    # Large sheets of a few kilobytes, for fonts whose chunks name them again and again.
    "res/glyphs/wide1.png": (1024, 1024, [((0, 0, 10, 8), RED)]),
    "res/glyphs/wide2.png": (1024, 1024, [((0, 0, 10, 8), GREEN)]),
}


def main(folder):
    rectpng.write_images(folder, IMAGES)


if __name__ == "__main__":
    main(sys.argv[1])
