#!/bin/sh
# Headless, the recording follows the frames: each frame adds 1/60 s of the mixer's
# output, so a run of N frames records N/60 s and a beep played in frame 11's update
# starts within 11/60 s .. 12/60 s of the recording, however fast the frames ran.
set -eu
work=$4
. "$(dirname "$0")/tiny_game.sh"
rm -rf "$work"
mkdir -p "$work"
cat > "$work/gamelogic.lua" <<'END'
local res = _G.res
local frame = 0
function updateValues() end
function createStartUpAssets()
  res.createAudioOutput(2, 16, 44100)
  res.createAudio(audioPath .. "/beep.wav", "BEEP", false)
end
function update(dt)
  if frame == 11 then res.playAudio("BEEP", 1.0, false, 1) end
  frame = frame + 1
end
function gameResumed() end
function gamePaused() end
function calculatePlaytime() end
END
tiny_game "$work/bundle" "$work/gamelogic.lua"
# 0.1 s of a square wave at 441 Hz, mono.
/usr/bin/python3 - "$work/bundle/data/audio/beep.wav" <<'END'
import struct, sys, wave
w = wave.open(sys.argv[1], "wb")
w.setnchannels(1); w.setsampwidth(2); w.setframerate(44100)
w.writeframes(b"".join(struct.pack("<h", 12000 if (i // 50) % 2 == 0 else -12000) for i in range(4410)))
w.close()
END
for frames in 40 600; do
  "$host" --bundle "$work/bundle" --appdata "$work/appdata" --frames $frames --record "$work/run.wav" \
    > "$work/out.txt" 2> "$work/err.txt" || fail "$frames frames: exit $?"
  /usr/bin/python3 - "$work/run.wav" $frames <<'END' || fail "$frames frames: the recording does not follow the frames"
import array, sys, wave
w = wave.open(sys.argv[1])
frames = int(sys.argv[2])
samples = array.array("h", w.readframes(w.getnframes()))
loud = [i // 2 for i, s in enumerate(samples) if abs(s) > 1000]
print("frames", frames, "sample frames", w.getnframes(), "first loud", loud[:1])
ok = w.getnframes() == frames * 44100 // 60 and loud and 11 * 735 <= loud[0] < 12 * 735
# The beep lasts 0.1 s, then silence.
ok = ok and loud[-1] < 12 * 735 + 4410
sys.exit(0 if ok else 1)
END
done
echo "the recording follows the frames"
