#!/bin/sh
# The desktop host's exit status: 2 for a bundle folder that is not there, 1 with the
# reason when the engine reports a failure (a bundle without the effect files), and
# what can be written is still written.
set -u
host=$1
work=$2
rm -rf "$work"
mkdir -p "$work/empty-bundle"
fail() { echo "$1"; cat "$work/err.txt"; exit 1; }

"$host" --smoke --bundle /no/such/dir --frames 2 --appdata "$work/appdata" > "$work/out.txt" 2> "$work/err.txt"
status=$?
[ $status = 2 ] || fail "missing bundle: exit $status, expected 2"
grep -q 'no readable folder /no/such/dir' "$work/err.txt" || fail "missing bundle: no reason given"

# The touch makes the smoke game fill a rectangle, which needs an effect file.
printf '1 down 10 10\n' > "$work/events.txt"
"$host" --smoke --bundle "$work/empty-bundle" --frames 4 --events "$work/events.txt" --appdata "$work/appdata" \
  --capture "$work/frame.png" > "$work/out.txt" 2> "$work/err.txt"
status=$?
[ $status = 1 ] || fail "bundle without effects: exit $status, expected 1"
grep -q '^catapax-host: the engine failed: Throwable from mainloop' "$work/err.txt" || fail "no failure reported"
grep -q 'Failed to open shaders/gles2/' "$work/err.txt" || fail "the reason is missing"
grep -q 'asked to stop' "$work/out.txt" && fail "a failure reported as a requested stop"
[ -s "$work/frame.png" ] || fail "the capture was not written"
# Page and video events that cannot be delivered (no such view or player) fail the run;
# lines that do not read (bad numbers, missing arguments) are bad options.
while IFS='|' read -r line expected reason; do
  printf '%s\n' "$line" > "$work/events.txt"
  "$host" --smoke --frames 3 --events "$work/events.txt" --appdata "$work/appdata" > "$work/out.txt" 2> "$work/err.txt"
  status=$?
  [ $status = "$expected" ] || fail "$line: exit $status, expected $expected"
  grep -q "$reason" "$work/err.txt" || fail "$line: the reason is missing"
done <<'END'
0 page-call {"command":"ready"}|1|page-call: no page view was made
1 page-loaded 1|1|page-loaded: no page view was made
0 video-started|1|video-started: no video was played
0 video-ended 0 1 2|1|video-ended: no video was played
0 page-loaded yes|2|not a whole number: yes
0 video-ended 0 far|2|not a number: far
0 await-page|2|await-page needs 1 arguments
END
echo "exit statuses checked"
