#!/bin/sh
# Seeds made with outside tools or from the project's files: zip and 7z archives, WAV files,
# an MP3, the demo's scene file and packed levels.
# usage: make_seeds.sh OUT SOURCE_DIR
set -eu
out=$1
src=$2
work=$out/work
rm -rf "$work"
mkdir -p "$work/tree/sub/empty" "$out/zip" "$out/7z" "$out/wav" "$out/mp3"

printf 'hello, archive\n' > "$work/tree/a.txt"
printf 'second file, with more text in it: %s\n' 1 2 3 4 5 6 7 8 > "$work/tree/sub/b.txt"
head -c 600 /dev/zero > "$work/tree/zeros.bin"

(cd "$work/tree" && zip -q -r -0 "$out/zip/stored.zip" . && zip -q -r -9 "$out/zip/deflated.zip" a.txt sub)
(cd "$work/tree" && 7z a -bd -m0=LZMA -ms=on "$out/7z/lzma-solid.7z" . >/dev/null \
  && 7z a -bd -m0=LZMA2 -ms=off "$out/7z/lzma2.7z" a.txt sub >/dev/null \
  && 7z a -bd -m0=Copy "$out/7z/copy.7z" a.txt >/dev/null)
# The database target: the archives above, and one whose database stands in plain view.
mkdir -p "$out/7z_database"
cp "$out"/7z/*.7z "$out/7z_database/"
(cd "$work/tree" && 7z a -bd -mhc=off -ms=on "$out/7z_database/plain-header.7z" . >/dev/null)

python3 "$src/tests/audio/wavfixture.py" "$out/wav/mono8.wav" 1 1 8000 40
python3 "$src/tests/audio/wavfixture.py" "$out/wav/stereo16.wav" 2 2 22050 64
python3 "$src/tests/audio/wavfixture.py" "$out/wav/mono24.wav" 1 3 11025 20
python3 "$src/tests/audio/wavfixture.py" "$work/sine.wav" 1 2 22050 2400 sine
rm -f "$out"/wav/*.raw
lame --quiet -b 32 -m m "$work/sine.wav" "$out/mp3/sine.mp3"

rm -rf "$work"

# The demo's scene file and its level text as a packed archive (entry 0).
mkdir -p "$out/scene" "$out/level" "$work"
{ printf '\000'; cat "$src/demo/scene/data/main.json"; } > "$out/scene/demo-main.json"
printf "filename = 'level1.lua'\nworld = { crate = { x = 1, y = 2, angle = 0, name = 'crate' } }\n" > "$work/level1.lua"
(cd "$work" && 7z a -bd -m0=Copy level.7z level1.lua >/dev/null && 7z a -bd -m0=LZMA level-lzma.7z level1.lua >/dev/null)
{ printf '\001'; cat "$work/level.7z"; } > "$out/level/packed-copy.bin"
{ printf '\001'; cat "$work/level-lzma.7z"; } > "$out/level/packed-lzma.bin"
rm -rf "$work"
