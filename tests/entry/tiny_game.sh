# Sourced by the host tests: tiny_game BUNDLE SCRIPT makes a bundle folder of the engine's
# effect files and SCRIPT packed as its game logic, with "$pack" and "$source_dir" set.
tiny_game() {
  mkdir -p "$1/data/scripts_common" "$1/data/shaders" "$1/data/audio"
  cp -r "$source_dir/assets/shaders/gles2" "$1/data/shaders/"
  "$pack" "$2" "$1/data/scripts_common/gamelogic.lua"
}
