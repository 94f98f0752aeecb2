#!/bin/sh
# The desktop host in an X11 window under Xvfb, driven by xdotool: a drag and release
# moves the smoke game's square to the release point, typed keys reach its text field,
# and Escape, or the window destroyed from outside, ends the run with status 0.
set -eu
host=$1
work=$2
if [ "${3:-}" != inside ]; then
  rm -rf "$work"
  mkdir -p "$work"
  status=0
  xvfb-run -a -e "$work/xvfb.txt" -s "-screen 0 640x480x24" sh "$0" "$host" "$work" inside || status=$?
  [ $status = 0 ] || cat "$work/xvfb.txt"
  exit $status
fi

pidfile=
stop_host() {
  if [ -n "$pidfile" ] && [ -s "$pidfile" ]; then kill "$(cat "$pidfile")" 2>/dev/null || true; fi
}
trap stop_host EXIT

run=
die() {
  echo "$1"
  [ -z "$run" ] || cat "$work/$run.txt"
  exit 1
}

# Polls a condition every 0.1 s, for 60 s at most.
await() {
  n=0
  until eval "$1"; do
    n=$((n + 1))
    [ $n -le 600 ] || die "timed out waiting for: $2"
    sleep 0.1
  done
}

# Starts the host in a window with every frame captured to $work/$1/.
start() {
  run=$1
  pidfile=$work/$run.pid
  (
    "$host" --smoke --window --size 160x120 --appdata "$work/appdata/$run" --capture-every 1 "$work/$run" \
      --capture "$work/$run-last.png" > "$work/$run.txt" 2>&1 &
    echo $! > "$pidfile"
    status=0
    wait $! || status=$?
    echo $status > "$work/$run.status"
  ) &
  await '[ -e "$work/$run/frame-0002.png" ]' "the first frames"
  win=$(timeout 60 xdotool search --sync --onlyvisible --name '^catapax-host$' | head -n 1)
  [ -n "$win" ] || die "no window named catapax-host"
}

# The newest frame's number; the one before it is written in full.
newest() { ls "$work/$run" | tail -n 1 | sed 's/^frame-0*//; s/\.png$//'; }
frame() { printf '%s/%s/frame-%04d.png' "$work" "$run" "$1"; }

finish() {
  await '[ -s "$work/$run.status" ]' "the host to end"
  pidfile=
  [ "$(cat "$work/$run.status")" = 0 ] || die "$run: exit status $(cat "$work/$run.status")"
  grep -q "^catapax-host: $1\$" "$work/$run.txt" || die "$run: not ended by $1"
}

pixel() { convert "$1" -format "%[pixel:p{$2}]" info:; }
expect() {
  got=$(pixel "$1" "$2")
  [ "$got" = "$3" ] || die "$1 at $2: $got, expected $3"
}
square='srgba(255,192,32,1)'
clear='srgba(32,80,160,1)'

start escape
before=$(frame $(($(newest) - 1)))
timeout 60 xdotool mousemove --sync --window "$win" 40 30 mousedown 1 mousemove --sync --window "$win" 70 50 \
  mousemove --sync --window "$win" 100 70 mouseup 1
timeout 60 xdotool windowfocus --sync "$win"
# Return ends the text field's input: the d after it is not taken.
xdotool key --delay 20 a b BackSpace c Return d
await 'grep -q "^text field: ac$" "$work/$run.txt"' "the typed text"
# The keys came after the release: every frame from the next one on shows what it left.
next=$(($(newest) + 1))
after=$(frame $next)
await '[ -e "$(frame $((next + 1)))" ]' "a frame after the release"
xdotool key Escape
finish "Escape pressed"
expect "$before" 100,70 "$clear"
expect "$after" 100,70 "$square"
expect "$after" 40,30 "$clear"
! cmp -s "$before" "$after" || die "the frames before the drag and after the release are the same"
expect "$work/escape-last.png" 100,70 "$square"
[ "$(grep '^text field: ' "$work/escape.txt" | tail -n 1)" = "text field: ac" ] || die "typed text differs"

# xdotool windowclose destroys the window, as no window manager is there to ask the game.
start destroyed
xdotool windowclose "$win"
finish "the window was destroyed"
[ -s "$work/destroyed-last.png" ] || die "the last frame was not written"
echo "window checked"
