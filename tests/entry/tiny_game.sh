# Sourced by the host tests, whose first arguments are HOST PACK SOURCE_DIR: sets $host,
# $pack and $source_dir, and fail MESSAGE, which prints the last run's out.txt and
# err.txt in $work. tiny_game BUNDLE SCRIPT makes a bundle folder of the engine's effect
# files and SCRIPT packed as its game logic.
host=$1
pack=$2
source_dir=$3
fail() { echo "$1"; cat "$work/out.txt" "$work/err.txt"; exit 1; }
tiny_game() {
  mkdir -p "$1/data/scripts_common" "$1/data/shaders" "$1/data/audio"
  cp -r "$source_dir/assets/shaders/gles2" "$1/data/shaders/"
  "$pack" "$2" "$1/data/scripts_common/gamelogic.lua"
}
