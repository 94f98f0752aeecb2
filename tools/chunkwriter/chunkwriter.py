#!/usr/bin/env python3
"""Writes the engine's big-endian chunk container from a JSON description.

    chunkwriter.py DESCRIPTION.json OUTPUT
    chunkwriter.py DESCRIPTION.json OUTPUT_FOLDER   (description with "files")

A description is one file:

    {"chunks": [CHUNK, ...]}                      the container: "VX4M", length, chunks
    {"layout": "headerless", "locales": [...], "ids": [...], "texts": [[...], ...]}
                                                  the older text layout, texts per locale

or {"files": {"name": DESCRIPTION, ...}}, written into OUTPUT_FOLDER.

Chunks ("size" overrides the payload size, "count" any record count):

    {"tag": "SPRT", "version": 1, "image": "a.png",
     "sprites": [{"name": "s", "x": 0, "y": 0, "w": 4, "h": 4, "pivotX": 0, "pivotY": 0}]}
    {"tag": "FONT", "version": 1 or 2, "image": "f.png", "leading": 0, "tracking": 0,
     "glyphs": [{"code": 65, "x": 0, "y": 0, "w": 4, "h": 6, "baseline": 5}]}
    {"tag": "COMP", "version": 1 or 2,
     "composites": [{"name": "c", "entries": [{"sprite": "s", "x": 0, "y": 0}],
                     "extras": [{"name": "e", "a": 0, "b": 0}]}]}     extras: version 2
    {"tag": "TEXT", "version": 1, "chunks": [SUBCHUNK, ...]}
        {"tag": "LDAT", "locales": [...]}, {"tag": "LIDS", "ids": [...]},
        {"tag": "TXGP", "texts": [...]}
    {"tag": "ABCD", "payload_hex": "0001"}        any tag, the payload as given
    {"tag": "SPRT", "version": 2, "chunks": [CHUNK, ...]}
                                                  any versioned tag: the version, then chunks

Deliberate faults, at the top of a file description: "magic" (4 ASCII letters),
"length" (header length as given) or "length_add" (added to the right one),
"truncate" (bytes cut from the end; the header length counts what is left), "append_hex" (bytes added at the end); in the
headerless layout also "locale_block_length" and "offsets" (list, in locale order).
"""
import json
import os
import struct
import sys


class DescriptionError(Exception):
    pass


def i8(v):
    return struct.pack(">b", v)


def i16(v):
    return struct.pack(">h", v)


def u16(v):
    return struct.pack(">H", v)


def i32(v):
    return struct.pack(">i", v)


def utf(s):
    data = s.encode("utf-8")
    if len(data) > 0x7FFF:
        raise DescriptionError("string longer than 32767 bytes: %r..." % s[:20])
    return i16(len(data)) + data


def tag(t):
    data = t.encode("ascii")
    if len(data) != 4:
        raise DescriptionError("a tag is four ASCII letters: %r" % t)
    return data


def count(chunk, key, items):
    return i16(chunk.get(key, len(items)))


def sprt(c):
    out = utf(c.get("image", ""))
    sprites = c.get("sprites", [])
    out += count(c, "count", sprites)
    for s in sprites:
        out += utf(s["name"])
        out += b"".join(i16(s.get(k, 0)) for k in ("x", "y", "w", "h", "pivotX", "pivotY"))
    return out


def font(c, version):
    out = utf(c.get("image", "")) + i16(c.get("leading", 0)) + i16(c.get("tracking", 0))
    glyphs = c.get("glyphs", [])
    out += count(c, "count", glyphs)
    for g in glyphs:
        out += u16(g["code"]) if version == 1 else i32(g["code"])
        out += b"".join(i16(g.get(k, 0)) for k in ("x", "y", "w", "h", "baseline"))
    return out


def comp(c, version):
    composites = c.get("composites", [])
    out = count(c, "count", composites)
    for m in composites:
        out += utf(m["name"])
        entries = m.get("entries", [])
        out += count(m, "entryCount", entries)
        for e in entries:
            out += utf(e["sprite"]) + i16(e.get("x", 0)) + i16(e.get("y", 0))
        if version == 2:
            extras = m.get("extras", [])
            out += count(m, "extraCount", extras)
            for x in extras:
                out += utf(x.get("name", "")) + i16(x.get("a", 0)) + i16(x.get("b", 0))
    return out


def strings(c, key):
    items = c.get(key, [])
    return count(c, "count", items) + b"".join(utf(s) for s in items)


def payload(c):
    if "payload_hex" in c:
        return bytes.fromhex(c["payload_hex"])
    t = c["tag"]
    if t == "LDAT":
        return strings(c, "locales")
    if t == "LIDS":
        return strings(c, "ids")
    if t == "TXGP":
        # As many strings as the ids before it: no count of its own.
        return b"".join(utf(s) for s in c.get("texts", []))
    version = c.get("version", 1)
    head = i16(version)
    if t == "TEXT" or "chunks" in c:
        return head + b"".join(chunk(s) for s in c.get("chunks", []))
    if t == "SPRT":
        return head + sprt(c)
    if t == "FONT":
        return head + font(c, version)
    if t == "COMP":
        return head + comp(c, version)
    raise DescriptionError("no layout for tag %r; give payload_hex" % t)


def chunk(c):
    body = payload(c)
    size = c.get("size", len(body))
    return tag(c["tag"]) + i32(size) + body


def cut(data, n):
    return data[:-n] if 0 < n < len(data) else (b"" if n else data)


def container(d):
    # A truncated file still has a header length that fits, so readers meet its end
    # inside a chunk.
    chunks = cut(b"".join(chunk(c) for c in d.get("chunks", [])), d.get("truncate", 0))
    length = d.get("length", len(chunks) + d.get("length_add", 0))
    return tag(d.get("magic", "VX4M")) + i32(length) + chunks


def headerless(d):
    locales = d.get("locales", [])
    ids = d.get("ids", [])
    texts = d.get("texts", [])
    if len(texts) != len(locales):
        raise DescriptionError("one list of texts per locale")
    block = i8(d.get("locale_count", len(locales))) + b"".join(utf(s) for s in locales)
    out = i8(d.get("lead", 0)) + i32(d.get("locale_block_length", len(block))) + block
    out += i16(d.get("id_count", len(ids))) + b"".join(utf(s) for s in ids)
    blocks = [b"".join(utf(s) for s in t) for t in texts]
    # Offset i counts from the end of its own entry: the later entries, then the
    # text blocks of the locales before it.
    offsets = d.get("offsets")
    if offsets is None:
        offsets = []
        for i in range(len(locales)):
            offsets.append(4 * (len(locales) - 1 - i) + sum(len(b) for b in blocks[:i]))
    out += b"".join(i32(o) for o in offsets)
    return out + b"".join(blocks)


def build(d):
    if d.get("layout") == "headerless":
        data = cut(headerless(d), d.get("truncate", 0))
    else:
        data = container(d)
    return data + bytes.fromhex(d.get("append_hex", ""))


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[1], encoding="utf-8") as f:
        description = json.load(f)
    try:
        if "files" in description:
            os.makedirs(argv[2], exist_ok=True)
            for name, d in description["files"].items():
                if os.path.isabs(name) or ".." in name.replace("\\", "/").split("/"):
                    raise DescriptionError("file names stay inside the output folder: %r" % name)
                path = os.path.join(argv[2], name)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                write(path, build(d))
        else:
            write(argv[2], build(description))
    except (DescriptionError, KeyError, struct.error) as e:
        sys.stderr.write("chunkwriter: %s: %s\n" % (argv[1], e))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
