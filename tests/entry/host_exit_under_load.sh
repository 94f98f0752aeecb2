#!/bin/sh
# The short demo, run again and again beside busy loops: every run ends in order (the
# engine's stop, the VM gone, then the exit), so each exits 0 with nothing reported and
# no crash log left behind. The loops and each run are bounded in time.
set -u
host=$1
bundle=$2
work=$3
runs=${4:-20}
loops=${5:-10}
rm -rf "$work"
mkdir -p "$work/appdata"
cd "$work"
busy=""
cleanup() { for pid in $busy; do kill "$pid" 2>/dev/null; done; }
trap cleanup EXIT
i=0
while [ $i -lt "$loops" ]; do
  timeout 300 sh -c 'while :; do :; done' &
  busy="$busy $!"
  i=$((i + 1))
done
fail() { echo "$1"; cat "$work/err.txt"; exit 1; }
n=1
while [ $n -le "$runs" ]; do
  status=0
  timeout 120 "$host" --bundle "$bundle" --frames 2 --appdata "$work/appdata" > "$work/out.txt" 2> "$work/err.txt" || status=$?
  [ $status = 0 ] || fail "run $n: exit $status"
  if grep -q 'runtime error\|ERROR: AddressSanitizer\|A fatal error has been detected\|malloc\|Segmentation' "$work/err.txt" "$work/out.txt"; then
    fail "run $n: a report on exit"
  fi
  # The VM writes its crash log into the working folder, which the host makes the bundle's.
  if ls "$work"/hs_err_pid*.log "$bundle"/hs_err_pid*.log > /dev/null 2>&1; then
    fail "run $n: the VM left a crash log"
  fi
  n=$((n + 1))
done
echo "$runs runs ended in order"
