# Sourced by the host tests: start_fake_cloud WORK SECRET LIFETIME starts the standalone
# fake cloud with its files in WORK/cloud and sets $https and $control to its ports.
# The fake ends when its input closes: the calling shell holds the pipe open (fd 3).
start_fake_cloud() {
  mkfifo "$1/input"
  FAKE_CLOUD_CLIENT_SECRET="$2" python3 "$source_dir/tests/support/cloud/fake_cloud.py" \
    --dir "$1/cloud" --lifetime "$3" < "$1/input" > "$1/ports.txt" &
  exec 3> "$1/input"
  for i in $(seq 1 200); do
    grep -q '^ports' "$1/ports.txt" 2>/dev/null && break
    sleep 0.1
  done
  https=$(sed -n 's/.*https=\([0-9]*\).*/\1/p' "$1/ports.txt")
  control=$(sed -n 's/.*control=\([0-9]*\).*/\1/p' "$1/ports.txt")
  [ -n "$https" ] || { echo "the fake cloud did not start"; exit 1; }
}
