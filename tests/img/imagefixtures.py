#!/usr/bin/env python3
"""Writes image files for the image reader tests that the usual tools cannot make.

    imagefixtures.py bmp16 OUT W H SEED            16-bit 5-5-5 BMP, 40-byte header
    imagefixtures.py tga OUT DEPTH RLE TOPDOWN W H SEED
        DEPTH 8 (colour-mapped), 16 (5-5-5), 24 or 32; RLE 1 packs each row as packets
        of its own, as a row's packets end at the row's end
    imagefixtures.py pvr3 OUT FMT HIGH LOW W H MIPS FACES [META [MEMBERS [DEPTH]]]
    imagefixtures.py pvrlegacy OUT FMT LENGTH FLAGS W H MIPCOUNT SURFACES
        PVR headers followed by level data sized by FMT (see pvr_bytes); byte k of the
        n-th level in the file is (n * 37 + k) & 255
"""
import random
import struct
import sys


def runs(count, pick, rnd):
    """count values with runs of repeated values of random length."""
    out = []
    while len(out) < count:
        v = pick()
        out.extend([v] * rnd.choice([1, 1, 2, 3, 7, 20, 130]))
    return out[:count]


def bmp16(out, w, h, seed):
    rnd = random.Random(seed)
    row = (w * 2 + 3) // 4 * 4
    data = bytearray()
    for _ in range(h):
        line = bytearray(struct.pack("<%dH" % w, *[rnd.randrange(0x8000) for _ in range(w)]))
        data += line + bytes(row - len(line))
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 16, 0, len(data), 2835, 2835, 0, 0)
    head = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(data), 0, 0, 14 + len(info))
    open(out, "wb").write(head + info + data)


def tga_packets(pixels):
    """RLE packets over a list of pixel byte strings."""
    out = bytearray()
    i = 0
    while i < len(pixels):
        n = 1
        while i + n < len(pixels) and n < 128 and pixels[i + n] == pixels[i]:
            n += 1
        if n > 1:
            out.append(0x80 | (n - 1))
            out += pixels[i]
            i += n
            continue
        j = i
        while j < len(pixels) and j - i < 128 and (j + 1 >= len(pixels) or pixels[j + 1] != pixels[j]):
            j += 1
        j = max(j, i + 1)
        out.append(j - i - 1)
        for p in pixels[i:j]:
            out += p
        i = j
    return out


def tga(out, depth, rle, topdown, w, h, seed):
    rnd = random.Random(seed)
    cmap = b""
    if depth == 8:
        cmap = bytes(rnd.randrange(256) for _ in range(256 * 3))
        pick = lambda: bytes([rnd.randrange(256)])
    elif depth == 16:
        pick = lambda: struct.pack("<H", rnd.randrange(0x8000))
    else:
        pick = lambda: bytes(rnd.randrange(256) for _ in range(depth // 8))
    pixels = runs(w * h, pick, rnd)
    if depth == 8:
        kind = 9 if rle else 1
    else:
        kind = 10 if rle else 2
    descriptor = (0x20 if topdown else 0) | (8 if depth == 32 else 0)
    head = struct.pack("<BBBHHBHHHHBB", 0, 1 if cmap else 0, kind, 0, 256 if cmap else 0, 24 if cmap else 0,
                       0, 0, w, h, depth, descriptor)
    if rle:
        body = b"".join(tga_packets(pixels[y * w:(y + 1) * w]) for y in range(h))
    else:
        body = b"".join(pixels)
    open(out, "wb").write(head + cmap + bytes(body))


def level_bytes(size, n):
    return bytes(((size * 37) + k) & 255 for k in range(n))


def pvr_bytes(fmt, w, h):
    """Stored size of a w x h level, by format name."""
    if fmt == "DXT1":
        return ((w + 3) // 4) * ((h + 3) // 4) * 8
    if fmt in ("DXT3", "DXT5"):
        return ((w + 3) // 4) * ((h + 3) // 4) * 16
    if fmt == "PVRTC2":
        return max(w, 16) * max(h, 8) * 2 // 8
    if fmt == "PVRTC4":
        return max(w, 8) * max(h, 8) * 4 // 8
    if fmt == "ETC1":
        return ((w + 3) // 4) * ((h + 3) // 4) * 8
    return w * h * int(fmt) // 8


def pvr3(out, fmt, high, low, w, h, mips, faces, meta=0, members=1, depth=1):
    head = struct.pack("<13I", 0x03525650, 0, low, high, 0, 0, h, w, depth, members, faces, mips, meta)
    data = bytearray(head) + bytes(meta)
    slot = 0
    for m in range(mips):
        for _ in range(members):
            for _ in range(faces):
                for _ in range(depth):
                    data += level_bytes(slot, pvr_bytes(fmt, max(w >> m, 1), max(h >> m, 1)))
                    slot += 1
    open(out, "wb").write(data)


def pvrlegacy(out, fmt, length, flags, w, h, mipcount, surfaces):
    words = [length, h, w, mipcount, flags, 0, 32, 0, 0, 0, 0, 0x21525650, surfaces]
    data = bytearray(struct.pack("<13I", *words)[: max(length, 4)])
    slot = 0
    for _ in range(surfaces if length == 52 else 1):
        for m in range(mipcount + 1):
            data += level_bytes(slot, pvr_bytes(fmt, max(w >> m, 1), max(h >> m, 1)))
            slot += 1
    open(out, "wb").write(data)


def main(argv):
    kind, out, args = argv[1], argv[2], argv[3:]
    if kind == "bmp16":
        bmp16(out, *map(int, args))
    elif kind == "tga":
        tga(out, *map(int, args))
    elif kind == "pvr3":
        pvr3(out, args[0], *[int(a, 0) for a in args[1:]])
    elif kind == "pvrlegacy":
        pvrlegacy(out, args[0], *[int(a, 0) for a in args[1:]])
    else:
        sys.exit("unknown kind " + kind)


if __name__ == "__main__":
    main(sys.argv)
