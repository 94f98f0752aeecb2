"""Texture files for the loading tests, written into the current folder.

Each picture comes with the bytes a loader should deliver for each of its levels:
NAME.N.rgba (R, G, B, A), NAME.N.rgb (R, G, B) or NAME.N.etc1 (the compressed blocks).
ETC1 blocks are made by etc1tool; their decode, by etc1tool too, is NAME.N.rgb.
"""
import struct
import subprocess

from PIL import Image


def pattern(w, h, seed, alpha=True):
    px = []
    for y in range(h):
        for x in range(w):
            px.append(((x * 37 + seed) % 256, (y * 59 + seed * 3) % 256, ((x + y) * 23 + seed * 7) % 256,
                       (x * 11 + y * 13 + 100) % 256 if alpha else 255))
    im = Image.new("RGBA", (w, h))
    im.putdata(px)
    return im if alpha else im.convert("RGB")


def save(name, data):
    with open(name, "wb") as f:
        f.write(data)


def pvr3(name, low, high, w, h, levels):
    header = struct.pack("<13I", 0x03525650, 0, low, high, 0, 0, h, w, 1, 1, 1, len(levels), 0)
    save(name, header + b"".join(levels))


# PNG with alpha, and a palette PNG whose colours the loader expands.
rgba = pattern(8, 4, 1)
rgba.save("t.png")
save("t.png.0.rgba", rgba.tobytes())
palette = Image.new("P", (4, 2))
palette.putpalette([255, 0, 0, 0, 255, 0, 0, 0, 255, 200, 100, 50] + [0] * (252 * 3))
palette.putdata([0, 1, 2, 3, 3, 2, 1, 0])
palette.save("p.png")
save("p.png.0.rgba", palette.convert("RGBA").tobytes())

# JPEG by ImageMagick; its decode by PIL.
pattern(16, 8, 2, alpha=False).save("j-src.png")
subprocess.run(["convert", "j-src.png", "-quality", "95", "t.jpg"], check=True)
save("t.jpg.0.rgb", Image.open("t.jpg").convert("RGB").tobytes())

# PVR of three A8B8G8R8 levels.
levels = [pattern(64 >> i, 64 >> i, 3 + i) for i in range(3)]
pvr3("m.pvr", 0x61626772, 0x08080808, 64, 64, [im.tobytes() for im in levels])
for i, im in enumerate(levels):
    save("m.pvr.%d.rgba" % i, im.tobytes())

# PVR of three ETC1 levels.
def etc1_levels(name, sizes, seed):
    """A PVR of ETC1 levels of these sizes, each with its blocks and their decode."""
    blocks = []
    for i, (w, h) in enumerate(sizes):
        stem = "%s%d" % (name, i)
        pattern(w, h, seed + i, alpha=False).save(stem + ".png")
        subprocess.run(["etc1tool", stem + ".png", "--encodeNoHeader", "-o", "%s.pvr.%d.etc1" % (name, i)],
                       check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["etc1tool", stem + ".png", "--encode", "-o", stem + ".pkm"], check=True,
                       stdout=subprocess.DEVNULL)
        subprocess.run(["etc1tool", stem + ".pkm", "--decode", "-o", stem + "-decoded.png"], check=True,
                       stdout=subprocess.DEVNULL)
        save("%s.pvr.%d.rgb" % (name, i), Image.open(stem + "-decoded.png").convert("RGB").tobytes())
        with open("%s.pvr.%d.etc1" % (name, i), "rb") as f:
            blocks.append(f.read())
    pvr3(name + ".pvr", 6, 0, sizes[0][0], sizes[0][1], blocks)


# PVRs of ETC1 levels: three of 16 x 16 down to 4 x 4, and four whose sides are no
# multiple of 4, which etc1tool stores in whole blocks.
etc1_levels("e", [(16, 16), (8, 8), (4, 4)], 4)
etc1_levels("o", [(7, 9), (3, 4), (1, 2), (1, 1)], 9)
