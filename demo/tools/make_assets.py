#!/usr/bin/env python3
"""Draws the demo bundle's pictures and tone, and describes its container files.

    make_assets.py BUNDLE DESCRIPTION.json

Writes into BUNDLE: data/images/demo.png (the sprite sheet: sky, ground, sling,
character, blocks, star, cloud, trail dots and puff), data/images/theme.png (the theme's
tiles: far and near hills, grass over soil), data/images/normal/menu.png (the nine parts of
the menu box), data/fonts/pixel.png (the 5x7 pixel font drawn at two screen pixels a font
pixel) and data/audio/tone.wav (a short tone). The level's sheets sit in the folder of the
asset profile "normal", where the script's load list finds them.
DESCRIPTION.json is what the container writer turns into the sheet, font and text files.
"""
import json
import math
import os
import struct
import sys
import wave

from PIL import Image, ImageDraw

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from font5x7 import GLYPHS  # noqa: E402

SKY = (118, 186, 236, 255)
SKY_TOP = (62, 120, 200, 255)
GRASS_LIGHT = (128, 196, 84, 255)
STONE_DARK = (96, 96, 108, 255)
STONE_LIGHT = (176, 176, 186, 255)
LIME = (130, 220, 60, 255)
LIME_DARK = (44, 118, 36, 255)
LIME_LIGHT = (178, 240, 120, 255)
GROUND = (92, 160, 64, 255)
SOIL = (120, 84, 52, 255)
WOOD = (196, 142, 78, 255)
WOOD_DARK = (150, 100, 50, 255)
STONE = (140, 140, 150, 255)
GLASS = (170, 225, 240, 200)
WHITE = (255, 255, 255, 255)
BLACK = (20, 20, 20, 255)
YELLOW = (250, 210, 40, 255)

# name: (x, y, w, h, pivotX, pivotY)
SPRITES = {
    # Stretched sprites keep a texel inside their painted area at each side, so filtering
    # never reaches the neighbours in the sheet.
    "SKY": (1, 1, 62, 62, 0, 0),
    # The ground is an object: its pivot is its centre, and it is stretched sideways.
    "GROUND": (65, 0, 126, 32, 63, 16),
    "SLING": (192, 0, 24, 56, 12, 56),
    "CHARACTER": (0, 64, 32, 32, 16, 16),
    "BLOCK_WOOD": (32, 64, 64, 16, 32, 8),
    "BLOCK_STONE": (96, 64, 16, 64, 8, 32),
    "BLOCK_GLASS": (112, 64, 32, 32, 16, 16),
    "STAR": (144, 64, 16, 16, 8, 8),
    "CLOUD": (160, 64, 64, 32, 32, 16),
    # The flight trail: three dots that alternate, and the puff at the launch.
    "TRAIL_WHITE_1": (224, 0, 8, 8, 4, 4),
    "TRAIL_WHITE_2": (232, 0, 8, 8, 4, 4),
    "TRAIL_WHITE_3": (240, 0, 8, 8, 4, 4),
    "ZAZU_SPECIAL": (224, 16, 16, 16, 8, 8),
}

# The menu box: a 24 x 24 frame cut into nine 8 x 8 parts (corners, edges, centre).
MENU_PARTS = {
    "MENU_TL": (0, 0), "MENU_T": (8, 0), "MENU_TR": (16, 0),
    "MENU_L": (0, 8), "MENU_C": (8, 8), "MENU_R": (16, 8),
    "MENU_BL": (0, 16), "MENU_B": (8, 16), "MENU_BR": (16, 16),
}
MENU_EDGE = (46, 30, 18, 255)
MENU_RIM = (224, 178, 72, 255)
MENU_FACE = (96, 62, 34, 255)

SCALE = 2  # screen pixels per font pixel
CELL_W, CELL_H = 5 * SCALE, 7 * SCALE
FONT_COLUMNS = 16

TEXTS = {
    "locales": ["en", "de"],
    "ids": ["TITLE", "SCORE", "PAUSED", "HINT", "LEVEL", "GOAL"],
    "en": ["CATAPAX", "SCORE", "PAUSED", "DRAG AND RELEASE!", "LEVEL 1",
           "LEVEL 1: KNOCK THE TOWER DOWN!"],
    "de": ["CATAPAX", "PUNKTE", "PAUSE", "ZIEHEN UND LOSLASSEN!", "STUFE 1",
           "STUFE 1: WIRF DEN TURM UM!"],
}


def sheet(path):
    im = Image.new("RGBA", (256, 128), (0, 0, 0, 0))
    d = ImageDraw.Draw(im)
    # The sky darkens towards the top.
    for row in range(64):
        t = row / 63.0
        d.line([0, row, 63, row], fill=tuple(int(SKY_TOP[i] + (SKY[i] - SKY_TOP[i]) * t) for i in range(3)) + (255,))
    x, y, w, h = 64, 0, 128, 33  # the ground's painted area, a texel wider than its sprite
    d.rectangle([x, y, x + w - 1, y + h - 1], fill=SOIL)
    for i in range(0, w, 9):  # pebbles in the soil
        d.rectangle([x + i + 3, y + 14 + (i * 7) % 13, x + i + 4, y + 15 + (i * 7) % 13], fill=WOOD_DARK)
    d.rectangle([x, y, x + w - 1, y + 7], fill=GROUND)
    d.line([x, y + 1, x + w - 1, y + 1], fill=GRASS_LIGHT)
    x, y, w, h = SPRITES["SLING"][:4]
    d.rectangle([x + 9, y + 20, x + 14, y + h - 1], fill=WOOD_DARK)
    d.line([x + 11, y + 22, x + 2, y + 2], fill=WOOD_DARK, width=5)
    d.line([x + 12, y + 22, x + 21, y + 2], fill=WOOD_DARK, width=5)
    d.line([x + 10, y + 22, x + 10, y + h - 1], fill=WOOD)
    # The character: a round green creature with one big eye and a small smile.
    x, y, w, h = SPRITES["CHARACTER"][:4]
    d.ellipse([x + 1, y + 1, x + w - 2, y + h - 2], fill=LIME_DARK)
    d.ellipse([x + 2, y + 2, x + w - 3, y + h - 3], fill=LIME)
    d.ellipse([x + 6, y + 4, x + 13, y + 8], fill=LIME_LIGHT)  # the shine on its top
    d.ellipse([x + 8, y + 6, x + 23, y + 21], fill=LIME_DARK)  # the eye, rimmed
    d.ellipse([x + 9, y + 7, x + 22, y + 20], fill=WHITE)
    d.ellipse([x + 13, y + 10, x + 20, y + 17], fill=BLACK)  # its pupil looks ahead
    d.rectangle([x + 14, y + 11, x + 15, y + 12], fill=WHITE)
    d.line([(x + 11, y + 22), (x + 13, y + 24), (x + 18, y + 24), (x + 20, y + 22)], fill=LIME_DARK, width=1)
    x, y, w, h = SPRITES["BLOCK_WOOD"][:4]
    d.rectangle([x, y, x + w - 1, y + h - 1], fill=WOOD_DARK)
    d.rectangle([x + 2, y + 2, x + w - 3, y + h - 3], fill=WOOD)
    for gy in (5, 10):  # grain
        d.line([x + 4, y + gy, x + w - 5, y + gy], fill=WOOD_DARK)
    x, y, w, h = SPRITES["BLOCK_STONE"][:4]
    d.rectangle([x, y, x + w - 1, y + h - 1], fill=STONE_DARK)
    d.rectangle([x + 1, y + 1, x + w - 2, y + h - 2], fill=STONE)
    for by in range(16, h, 16):  # the joints between the stones
        d.line([x + 1, y + by, x + w - 2, y + by], fill=STONE_DARK)
    d.line([x + 2, y + 2, x + 2, y + h - 3], fill=STONE_LIGHT)
    x, y, w, h = SPRITES["BLOCK_GLASS"][:4]
    d.rectangle([x, y, x + w - 1, y + h - 1], fill=GLASS, outline=WHITE)
    d.line([x + 5, y + 20, x + 20, y + 5], fill=WHITE, width=2)
    x, y, w, h = SPRITES["STAR"][:4]
    cx, cy = x + 7.5, y + 7.5
    points = []
    for i in range(10):
        r = 7.5 if i % 2 == 0 else 3.2
        a = -math.pi / 2 + i * math.pi / 5
        points.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    d.polygon(points, fill=YELLOW)
    x, y, w, h = SPRITES["CLOUD"][:4]
    for ex in ((x + 2, y + 10, x + 30, y + 30), (x + 16, y + 2, x + 46, y + 28), (x + 34, y + 10, x + 62, y + 30)):
        d.ellipse(ex, fill=WHITE)
    for name, r in (("TRAIL_WHITE_1", 3), ("TRAIL_WHITE_2", 2), ("TRAIL_WHITE_3", 2)):
        x, y, w, h = SPRITES[name][:4]
        d.ellipse([x + 4 - r, y + 4 - r, x + 3 + r, y + 3 + r], fill=WHITE)
    x, y, w, h = SPRITES["ZAZU_SPECIAL"][:4]
    for ex in ((x + 1, y + 5, x + 9, y + 13), (x + 5, y + 1, x + 13, y + 9), (x + 7, y + 6, x + 15, y + 14)):
        d.ellipse(ex, fill=(255, 255, 255, 220))
    im.save(path)


# The theme's tiles, 64 px wide and seamless sideways: name: (slot, h, pivotX, pivotY).
# The layers' pivot line is the ground line: hills stand on it, the grass hangs below.
THEME_TILE = 64
THEME_SPRITES = {
    "THEME_HILLS_FAR": (0, 40, 0, 40),
    "THEME_HILLS_NEAR": (1, 28, 0, 28),
    "THEME_GRASS": (2, 32, 0, 0),
}
HILLS_FAR = (128, 178, 176)
HILLS_NEAR = (84, 148, 78)
GRASS_LIGHT = (116, 182, 84)
GRASS_DARK = (70, 128, 50)
PEBBLE = (96, 66, 42)


def theme_slot_x(slot):
    # Each tile sits in a slot one texel wider on both sides, filled with the tile's
    # wrapped-around edge columns, so filtering at any scale finds the tile's own texels.
    return slot * (THEME_TILE + 2) + 1


def ridge(x, base, waves):
    return base + sum(a * math.sin(2 * math.pi * k * x / THEME_TILE + phase) for a, k, phase in waves)


def hills(im, slot, h, colour, base, waves):
    x0 = theme_slot_x(slot)
    for x in range(-1, THEME_TILE + 1):
        top = h - ridge(x % THEME_TILE + 0.5, base, waves)
        for y in range(h):
            # Coverage of the pixel row below the ridge line, for a soft edge.
            cover = max(0.0, min(1.0, y + 1 - top))
            if cover > 0:
                im.putpixel((x0 + x, y), colour + (int(round(255 * cover)),))


def grass(im, slot, h):
    x0 = theme_slot_x(slot)
    pebbles = {(10, 14), (11, 14), (45, 19), (46, 19), (24, 27), (56, 11), (3, 24), (38, 29)}
    for x in range(-1, THEME_TILE + 1):
        c = x % THEME_TILE
        for y in range(h):
            if y < 2:
                colour = GRASS_LIGHT
            elif y < 7:
                colour = GROUND[:3]
            elif y < 8:
                colour = GRASS_DARK
            elif (c, y) in pebbles:
                colour = PEBBLE
            else:
                colour = SOIL[:3]
            im.putpixel((x0 + x, y), colour + (255,))


def theme_sheet(path):
    im = Image.new("RGBA", (256, 64), (0, 0, 0, 0))
    hills(im, 0, 40, HILLS_FAR, 24, [(9, 1, 0.0), (4, 2, 1.3)])
    hills(im, 1, 28, HILLS_NEAR, 15, [(6, 2, 0.5), (3, 3, 0.0)])
    grass(im, 2, 32)
    im.save(path)
    return [{"name": n, "x": theme_slot_x(slot), "y": 0, "w": THEME_TILE, "h": h, "pivotX": px, "pivotY": py}
            for n, (slot, h, px, py) in THEME_SPRITES.items()]


def menu_sheet(path):
    """The frame drawn once at 24 x 24 and cut into its parts: the edges are straight
    next to the corners, so a stretched edge or centre samples only its own band."""
    im = Image.new("RGBA", (32, 32), (0, 0, 0, 0))
    d = ImageDraw.Draw(im)
    d.rounded_rectangle([0, 0, 23, 23], radius=5, fill=MENU_EDGE)
    d.rounded_rectangle([2, 2, 21, 21], radius=4, fill=MENU_RIM)
    d.rounded_rectangle([4, 4, 19, 19], radius=2, fill=MENU_FACE)
    d.rectangle([6, 6, 17, 17], fill=MENU_FACE)
    im.save(path)
    return [{"name": n, "x": x, "y": y, "w": 8, "h": 8, "pivotX": 0, "pivotY": 0} for n, (x, y) in MENU_PARTS.items()]


def font(path):
    chars = sorted(GLYPHS)
    rows = (len(chars) + FONT_COLUMNS - 1) // FONT_COLUMNS
    im = Image.new("RGBA", (FONT_COLUMNS * (CELL_W + 2), rows * (CELL_H + 2)), (0, 0, 0, 0))
    glyphs = []
    for i, ch in enumerate(chars):
        gx, gy = (i % FONT_COLUMNS) * (CELL_W + 2), (i // FONT_COLUMNS) * (CELL_H + 2)
        for row, bits in enumerate(GLYPHS[ch]):
            for col, bit in enumerate(bits):
                if bit == "#":
                    for sy in range(SCALE):
                        for sx in range(SCALE):
                            im.putpixel((gx + col * SCALE + sx, gy + row * SCALE + sy), WHITE)
        glyphs.append({"code": ord(ch), "x": gx, "y": gy, "w": CELL_W, "h": CELL_H, "baseline": CELL_H})
    im.save(path)
    return glyphs


def tone(path, hz=660.0, seconds=0.25, rate=22050):
    frames = bytearray()
    n = int(seconds * rate)
    for i in range(n):
        fade = min(1.0, i / 200.0, (n - i) / 600.0)
        frames += struct.pack("<h", int(12000 * fade * math.sin(2 * math.pi * hz * i / rate)))
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(frames))


def main(bundle, description):
    for sub in ("data/images/normal", "data/fonts", "data/audio", "data/localization"):
        os.makedirs(os.path.join(bundle, sub), exist_ok=True)
    sheet(os.path.join(bundle, "data/images/demo.png"))
    menu_sprites = menu_sheet(os.path.join(bundle, "data/images/normal/menu.png"))
    glyphs = font(os.path.join(bundle, "data/fonts/pixel.png"))
    tone(os.path.join(bundle, "data/audio/tone.wav"))
    theme_sprites = theme_sheet(os.path.join(bundle, "data/images/theme.png"))
    sprites = [{"name": n, "x": s[0], "y": s[1], "w": s[2], "h": s[3], "pivotX": s[4], "pivotY": s[5]}
               for n, s in SPRITES.items()]
    files = {
        "data/images/theme.dat": {"chunks": [{"tag": "SPRT", "version": 1, "image": "theme.png",
                                              "sprites": theme_sprites}]},
        "data/images/normal/demo.dat": {"chunks": [{"tag": "SPRT", "version": 1, "image": "../demo.png",
                                                    "sprites": sprites}]},
        "data/images/normal/menu.dat": {"chunks": [{"tag": "SPRT", "version": 1, "image": "menu.png",
                                                    "sprites": menu_sprites}]},
        "data/fonts/pixel.dat": {"chunks": [{"tag": "FONT", "version": 1, "image": "pixel.png", "leading": 4,
                                             "tracking": 2, "glyphs": glyphs}]},
        "data/localization/texts.dat": {"chunks": [{"tag": "TEXT", "version": 1, "chunks": [
            {"tag": "LDAT", "locales": TEXTS["locales"]},
            {"tag": "LIDS", "ids": TEXTS["ids"]}] + [{"tag": "TXGP", "texts": TEXTS[code]}
                                                      for code in TEXTS["locales"]]}]},
    }
    with open(description, "w") as f:
        json.dump({"files": files}, f, indent=1)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
