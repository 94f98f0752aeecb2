#!/usr/bin/env python3
"""Writes a WAV file with Python's wave module and the raw frames beside it.

usage: wavfixture.py OUT.wav CHANNELS SAMPWIDTH RATE FRAMES [sine]
OUT.wav.raw receives exactly the bytes handed to writeframes.
"""
import math
import random
import sys
import wave

path, channels, width, rate, frames = sys.argv[1], *map(int, sys.argv[2:6])
sine = len(sys.argv) > 6 and sys.argv[6] == "sine"
rng = random.Random(channels * 1000003 + width * 7919 + rate + frames)
data = bytearray()
for i in range(frames):
    for c in range(channels):
        if sine:
            v = int(12000 * math.sin(2 * math.pi * (440 + 220 * c) * i / rate))
            data += v.to_bytes(2, "little", signed=True)
        else:
            data += bytes(rng.randrange(256) for _ in range(width))
with wave.open(path, "wb") as w:
    w.setnchannels(channels)
    w.setsampwidth(width)
    w.setframerate(rate)
    w.writeframes(bytes(data))
with open(path + ".raw", "wb") as f:
    f.write(data)
