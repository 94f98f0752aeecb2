"""PNG images made of solid rectangles on a transparent ground, with the standard library."""
import os
import struct
import zlib


def png(width, height, rects):
    """RGBA PNG bytes; rects is a list of ((x, y, w, h), (r, g, b, a)), later ones on top."""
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


def write_images(folder, images):
    """Writes {relative path: (width, height, rects)} below folder."""
    for name, (w, h, rects) in images.items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(png(w, h, rects))
