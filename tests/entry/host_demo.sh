#!/bin/sh
# Plays the demo game on the desktop host with the demo's drag and release, checks the
# frames (the start menu's box, the character pulled back and launched through the physics
# world into the tower, which falls, the score in digits, the character back in the sling
# when the shot is over) and that the recording holds the tone after the release.
set -eu
host=$1
events=$2
work=$3
rm -rf "$work"
mkdir -p "$work/appdata" "$work/frames"
"$host" --frames 400 --size 480x320 --events "$events" --appdata "$work/appdata" \
  --capture "$work/last.png" --capture-every 30 "$work/frames" --record "$work/demo.wav" > "$work/out.txt"
cat "$work/out.txt"
# The frames, read with PIL: the green character in the sling, pulled back, then flying
# over the trail it leaves; the tower's blocks moved by the hit; a longer score after it.
/usr/bin/python3 - "$work/frames" "$work/last.png" <<'END'
import sys
from PIL import Image, ImageChops

frames, last = sys.argv[1], sys.argv[2]
def frame(n):
    return Image.open("%s/frame-%04d.png" % (frames, n)).convert("RGB")
def is_lime(c):  # the character's body; greener than the grass and the hills
    return c[1] > 205 and c[0] < 170 and c[2] < 110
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
check("character in the sling at frame 30", is_lime(f30.getpixel((86, 240))))
face = f30.getpixel((240, 60))
check("the start menu's box at frame 30 %s" % (face,), max(abs(a - b) for a, b in zip(face, (96, 62, 34))) <= 3)
check("no menu after the shot", f150.getpixel((240, 60)) != face)
check("character pulled back at frame 90", is_lime(f90.getpixel((56, 265))) and not is_lime(f90.getpixel((86, 240))))
home = (70, 216, 110, 256)
check("character gone from the sling at frame 120", count(f120, home, is_lime) == 0)
check("character in flight at frame 120", count(f120, (110, 0, 480, 288), is_lime) > 100)
white = lambda c: min(c) > 235
check("trail dots behind the character at frame 150", count(f150, (120, 150, 300, 250), white) >= 5)
tower = (290, 90, 410, 288)
moved = ImageChops.difference(f90.crop(tower), end.crop(tower)).convert("L").point(lambda v: 255 if v > 40 else 0)
changed = sum(1 for v in moved.getdata() if v)
check("the tower's blocks moved after the hit (%d pixels changed)" % changed, changed > 1500)
# The score under its label, right-aligned in the font's white digits: "100" after the
# launch (10 + 19 + 19 set cells of 2 x 2 pixels), four digits or more after the hit.
score = (300, 26, 480, 44)
def ink_left(im):
    xs = [x for x in range(score[0], score[2]) for y in range(score[1], score[3]) if white(im.getpixel((x, y)))]
    return min(xs, default=score[2])
ink120 = count(f120, score, white)
check("the score 100 in digits at frame 120 (%d pixels)" % ink120, ink120 == 4 * (10 + 19 + 19))
check("a longer score after the hit (from x %d, then %d)" % (ink_left(f120), ink_left(end)),
      ink_left(end) <= ink_left(f120) - 12)
check("the shot is over: the character is back in the sling", is_lime(end.getpixel((86, 240))))
sys.exit(1 if failures else 0)
END
# The recording follows the frames: it starts silent and
# holds the tone from the release on (300 frames before the run ends).
/usr/bin/python3 - "$work/demo.wav" <<'END'
import array, sys, wave
w = wave.open(sys.argv[1])
samples = array.array("h", w.readframes(w.getnframes()))
loud = [i for i, s in enumerate(samples) if abs(s) > 1000]
print("samples", len(samples), "first loud", loud[:1], "peak", max(map(abs, samples), default=0))
sys.exit(0 if loud and loud[0] > 0 and abs(samples[0]) == 0 else 1)
END
