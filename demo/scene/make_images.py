#!/usr/bin/env python3
"""The images of the sample scene, written with the standard library.

    make_images.py FOLDER
"""
import os
import wave
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import rectpng  # noqa: E402

RED = (255, 0, 0, 255)
GREEN = (0, 255, 0, 255)
YELLOW = (255, 255, 0, 255)
WHITE = (255, 255, 255, 255)

IMAGES = {
    "data/sheets/scene.png": (32, 32, [((0, 0, 16, 16), RED), ((16, 0, 16, 16), GREEN), ((0, 16, 32, 8), YELLOW),
                                       ((0, 24, 10, 8), WHITE), ((12, 24, 10, 8), WHITE)]),
}


def beep(path):
    """Half a second of a square wave, mono, 16 bits, 16000 Hz."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(16000)
        w.writeframes(b"".join(struct.pack("<h", 4000 if (i // 20) % 2 else -4000) for i in range(8000)))


def main(folder):
    beep(os.path.join(folder, "data/audio/beep.wav"))
    rectpng.write_images(folder, IMAGES)


if __name__ == "__main__":
    main(sys.argv[1])
