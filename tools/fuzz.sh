#!/usr/bin/env bash
# Runs the libFuzzer targets by hand, each for a given time, several at once.
#   tools/fuzz.sh [-t SECONDS] [-j PARALLEL] [-b BUILD_DIR] [TARGET...]
# Builds the clang fuzz tree (default build/fuzz) when it is missing, starts every
# named target (all when none is named) from its seeds plus a corpus kept in
# BUILD_DIR/corpus/<target>, and writes crashes to BUILD_DIR/findings/<target>/ and
# each run's log to BUILD_DIR/logs/<target>.log. Prints executions and findings per
# target; exits non-zero when any target found something.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=600
parallel=4
build=build/fuzz
while getopts "t:j:b:" opt; do
  case $opt in
    t) seconds=$OPTARG ;;
    j) parallel=$OPTARG ;;
    b) build=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))

all=(bmp tga pvr png jpeg webp json json_stream traverse_json data_input uri pathname zip 7z registry
     lua_table effect wav mp3 lzma assets scene cloud_replies event_log level ad_replies channel page_bridge ad_page)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")

if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCATAPAX_FUZZ=ON -DCATAPAX_SANITIZE=ON >/dev/null
fi
cmake --build "$build" -j "$parallel" --target fuzzers >/dev/null

fuzzdir=$build/tests/fuzz
seeds_of() {
  case $1 in
    bmp|tga|pvr|png|jpeg|webp) echo "tests/data/fuzz/$1" ;;
    assets) echo "$fuzzdir/asset-seeds" ;;
    *) echo "$fuzzdir/seeds/$1" ;;
  esac
}

run_one() {
  local t=$1
  local extra=()
  # mpg123 reports every damaged frame on stderr; libFuzzer keeps its own output.
  [ "$t" != mp3 ] || extra=(-close_fd_mask=2)
  # Beside a JVM, which handles SIGSEGV itself.
  case $t in ad_replies|channel|page_bridge|ad_page) extra=(-handle_segv=0) ;; esac
  # Table text may build strings up to the reader's memory budget (string.rep); writing
  # such a table out and reading it back takes some 20 s under the sanitizers.
  local timeout=10
  [ "$t" != lua_table ] || timeout=60
  mkdir -p "$build/corpus/$t" "$build/findings/$t" "$build/logs"
  # Allocations over 1 GB fail as they would on a phone: libraries see a null
  # pointer, our code an uncaught std::bad_alloc (a finding).
  ASAN_OPTIONS=allocator_may_return_null=1:max_allocation_size_mb=1024 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$fuzzdir/fuzz_$t" -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2048 -malloc_limit_mb=2048 \
      -print_final_stats=1 "${extra[@]}" \
      -artifact_prefix="$build/findings/$t/" "$build/corpus/$t" "$(seeds_of "$t")" \
      >"$build/logs/$t.log" 2>&1 || true
}

running=0
for t in "${targets[@]}"; do
  run_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

status=0
for t in "${targets[@]}"; do
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/logs/$t.log" | grep -o '[0-9]*$' || echo "?")
  found=$(find "$build/findings/$t" -type f | wc -l)
  printf '%-14s executions %-10s findings %s\n' "$t" "${execs:-?}" "$found"
  [ "$found" -eq 0 ] || status=1
done
exit $status
