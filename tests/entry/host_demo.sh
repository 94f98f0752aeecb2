#!/bin/sh
# Plays the demo game on the desktop host with the demo's drag and release, checks the
# frames (the character pulled back and launched through the physics world into the tower,
# which falls) and that the recording holds the tone after the release.
set -eu
host=$1
events=$2
work=$3
rm -rf "$work"
mkdir -p "$work/appdata" "$work/frames"
"$host" --frames 400 --size 480x320 --events "$events" --appdata "$work/appdata" \
  --capture "$work/last.png" --capture-every 30 "$work/frames" --record "$work/demo.wav" > "$work/out.txt"
cat "$work/out.txt"
# The frames, read with PIL: the character in the sling, pulled back, then flying over
# the trail it leaves; the tower's blocks moved by the hit; more stars after the hit.
/usr/bin/python3 - "$work/frames" "$work/last.png" <<'END'
import sys
from PIL import Image, ImageChops

frames, last = sys.argv[1], sys.argv[2]
def frame(n):
    return Image.open("%s/frame-%04d.png" % (frames, n)).convert("RGB")
def is_red(c):
    return c[0] > 180 and c[1] < 80 and c[2] < 80
def count(im, box, test):
    return sum(1 for c in im.crop(box).getdata() if test(c))
failures = []
def check(what, ok):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)

f30, f90, f120, f150, end = frame(30), frame(90), frame(120), frame(150), Image.open(last).convert("RGB")
sky = f30.getpixel((400, 150))
check("sky behind the scene %s" % (sky,), sky[2] > 200 and sky[0] < 160)
check("character in the sling at frame 30", is_red(f30.getpixel((90, 236))))
check("character pulled back at frame 90", is_red(f90.getpixel((56, 265))) and not is_red(f90.getpixel((90, 236))))
home = (70, 216, 110, 256)
check("character gone from the sling at frame 120", count(f120, home, is_red) == 0)
check("character in flight at frame 120", count(f120, (110, 0, 480, 288), is_red) > 100)
white = lambda c: min(c) > 235
check("trail dots behind the character at frame 150", count(f150, (120, 150, 300, 250), white) >= 5)
tower = (290, 90, 410, 288)
moved = ImageChops.difference(f90.crop(tower), end.crop(tower)).convert("L").point(lambda v: 255 if v > 40 else 0)
changed = sum(1 for v in moved.getdata() if v)
check("the tower's blocks moved after the hit (%d pixels changed)" % changed, changed > 1500)
yellow = lambda c: c[0] > 220 and c[1] > 180 and c[2] < 90
stars120, starsEnd = count(f120, (280, 30, 480, 52), yellow), count(end, (280, 30, 480, 52), yellow)
check("more stars after the hit (%d, then %d star pixels)" % (stars120, starsEnd), starsEnd > stars120 > 0)
sys.exit(1 if failures else 0)
END
# The audio track is pulled in real time, not per frame: the recording starts silent and
# holds the tone somewhere after the release (300 frames before the run ends).
/usr/bin/python3 - "$work/demo.wav" <<'END'
import array, sys, wave
w = wave.open(sys.argv[1])
samples = array.array("h", w.readframes(w.getnframes()))
loud = [i for i, s in enumerate(samples) if abs(s) > 1000]
print("samples", len(samples), "first loud", loud[:1], "peak", max(map(abs, samples), default=0))
sys.exit(0 if loud and loud[0] > 0 and abs(samples[0]) == 0 else 1)
END
