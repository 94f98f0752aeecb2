#!/bin/sh
# catapax-pack as a tool: a link is packed as the file it points to, a name with '?' or
# '*' is that name alone, a failure leaves no temporary file beside OUTPUT (nor touches
# a file of the user's that has a temporary-looking name), and bad options, keys among
# them, exit 2 while a failure to pack exits 1. Packed files are opened with openssl
# and 7z, independently of the engine.
set -u
pack=$1
work=$2
rm -rf "$work"
mkdir -p "$work/w"
cd "$work"
key=000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f
fail() { echo "$1"; cat "$work/err.txt" 2>/dev/null; exit 1; }
# The entries of a packed file: "name<TAB>content" lines.
entries() {
  rm -rf "$work/x" && mkdir -p "$work/x"
  openssl enc -d -aes-256-cbc -K $key -iv 00000000000000000000000000000000 -in "$1" -out "$work/x.7z" || return 1
  (cd "$work/x" && 7z x -bd -y ../x.7z > /dev/null) || return 1
  for f in "$work"/x/* "$work"/x/.[!.]*; do
    [ -e "$f" ] || [ -L "$f" ] || continue
    if [ -L "$f" ]; then printf '%s\tlink\n' "${f##*/}"; else printf '%s\t%s\n' "${f##*/}" "$(cat "$f")"; fi
  done
}

printf 'real = 1\n' > w/target.lua
ln -s target.lua w/link.lua
"$pack" --key-hex $key w/link.lua out.lua 2> err.txt || fail "a link: exit $?"
[ "$(entries out.lua)" = "$(printf 'link.lua\treal = 1')" ] || fail "a link: packed as $(entries out.lua)"

printf 'g1 = 1\n' > w/g1.lua
printf 'asked = 1\n' > 'w/g?.lua'
printf 'star = 1\n' > 'w/g*.lua'
for name in 'g?.lua' 'g*.lua'; do
  status=0
  "$pack" --key-hex $key "w/$name" out.lua 2> err.txt || status=$?
  case $status in
    0) [ "$(entries out.lua)" = "$(printf '%s\t%s' "$name" "$(cat "w/$name")")" ] ||
         fail "$name: packed as $(entries out.lua)" ;;
    2) ;;
    *) fail "$name: exit $status" ;;
  esac
done

# OUTPUT a folder: the write fails, nothing is left beside it, a user's file of the
# old temporary name is kept as it was.
mkdir folder
printf 'mine\n' > folder.tmp
status=0
"$pack" --key-hex $key w/target.lua folder 2> err.txt || status=$?
[ $status = 1 ] || fail "OUTPUT a folder: exit $status, expected 1"
[ "$(cat folder.tmp)" = mine ] || fail "a user's file was overwritten"
[ "$(ls -A | grep -v -e '^w$' -e '^x$' -e '^x.7z$' -e '^out.lua$' -e '^err.txt$' -e '^folder$' -e '^folder.tmp$')" = "" ] ||
  fail "left behind: $(ls -A)"
[ -z "$(ls -A folder)" ] || fail "written into the folder"
status=0
"$pack" --key-hex $key w/target.lua no/such/folder/out.lua 2> err.txt || status=$?
[ $status = 1 ] || fail "OUTPUT in no folder: exit $status, expected 1"

while IFS='|' read -r args; do
  status=0
  # shellcheck disable=SC2086
  "$pack" $args w/target.lua out2.lua 2> err.txt || status=$?
  [ $status = 2 ] || fail "$args: exit $status, expected 2"
  [ -e out2.lua ] && fail "$args: wrote a file"
done <<'END'
--key-hex abc
--key-hex zz
--key-text short
--key-hex 0011
--frobnicate
END
status=0
"$pack" --key-hex $key w/none.lua out2.lua 2> err.txt || status=$?
[ $status = 1 ] || fail "no input: exit $status, expected 1"
echo "the packer keeps its word"
