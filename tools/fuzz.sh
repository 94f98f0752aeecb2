#!/usr/bin/env bash
# Runs the libFuzzer targets by hand, each for a given time, several at once.
#   tools/fuzz.sh [-t SECONDS] [-j PARALLEL] [-b BUILD_DIR] [TARGET...]
# Builds the clang fuzz tree (default build/fuzz) when it is missing, starts every
# named target (all when none is named) from its seeds plus a corpus kept in
# BUILD_DIR/corpus/<target>, and writes crashes to BUILD_DIR/findings/<target>/ and
# each run's log to BUILD_DIR/logs/<target>.log. Prints executions, the units the run
# added to the corpus and findings per target; exits non-zero when any target found
# something. The script targets (game_script, scene_script) run in libFuzzer's fork
# mode and go on after a finding, so that one run collects several.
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

all=(bmp tga pvr png jpeg webp json json_stream traverse_json data_input uri pathname zip 7z 7z_database registry
     lua_table effect wav mp3 lzma assets scene cloud_replies event_log level ad_replies channel page_bridge ad_page
     game_script scene_script)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")

if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCATAPAX_FUZZ=ON -DCATAPAX_SANITIZE=ON >/dev/null
fi
cmake --build "$build" -j "$parallel" --target fuzzers >/dev/null
# Absolute: the script targets write the game's plain files from a folder of their own.
build=$(realpath "$build")

fuzzdir=$build/tests/fuzz
seeds_of() {
  case $1 in
    bmp|tga|pvr|png|jpeg|webp) echo "tests/data/fuzz/$1" ;;
    assets) echo "$fuzzdir/asset-seeds" ;;
    game_script|scene_script) echo "$fuzzdir/script-seeds/$1" ;;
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
  # One job at a time, begun again after each finding.
  case $t in game_script|scene_script)
    extra=(-handle_segv=0 -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1) ;;
  esac
  # Table text may build strings up to the reader's memory budget (string.rep); writing
  # such a table out and reading it back takes some 20 s under the sanitizers.
  local timeout=10
  [ "$t" != lua_table ] || timeout=60
  mkdir -p "$build/corpus/$t" "$build/findings/$t" "$build/logs"
  find "$build/corpus/$t" -type f | wc -l >"$build/logs/$t.before"
  # The VM's own crash reports go with the logs, not into the working folder.
  local vm=()
  [ "${extra[0]:-}" != -handle_segv=0 ] || vm=(JAVA_TOOL_OPTIONS="-XX:ErrorFile=$build/logs/$t-hs_err_%p.log")
  # Allocations over 1 GB fail as they would on a phone: libraries see a null
  # pointer, our code an uncaught std::bad_alloc (a finding).
  env "${vm[@]}" ASAN_OPTIONS=allocator_may_return_null=1:max_allocation_size_mb=1024 \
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
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/logs/$t.log" | grep -o '[0-9]*$' || true)
  # Fork mode reports its executions in its status lines ("#N: cov: ...").
  [ -n "$execs" ] || execs=$(grep -o '^#[0-9]*: cov' "$build/logs/$t.log" | tail -1 | tr -dc '0-9' || true)
  added=$(( $(find "$build/corpus/$t" -type f | wc -l) - $(cat "$build/logs/$t.before") ))
  found=$(find "$build/findings/$t" -type f | wc -l)
  printf '%-14s executions %-10s new units %-6s findings %s\n' "$t" "${execs:-?}" "$added" "$found"
  [ "$found" -eq 0 ] || status=1
done
exit $status
