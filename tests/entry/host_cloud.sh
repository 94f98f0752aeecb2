#!/bin/sh
# Runs the desktop host's smoke game with --cloud against the fake cloud, with the fake's CA in
# the bundle and the build's client secret, and checks that the device logged in.
set -eu
host=$1
source_dir=$2
secret=$3
work=$4
rm -rf "$work"
mkdir -p "$work/bundle/data/certificates" "$work/appdata"
cp -r "$source_dir/assets/." "$work/bundle/"

. "$source_dir/tests/entry/fake_cloud.sh"
start_fake_cloud "$work" "$secret" 120
cp "$work/cloud/ca.pem" "$work/bundle/data/certificates/cacert.pem"

"$host" --smoke --frames 5 --size 64x48 --bundle "$work/bundle" --appdata "$work/appdata" \
  --cloud "https://127.0.0.1:$https" > "$work/out.txt"
cat "$work/out.txt"
status=0
grep -q '^cloud: device logged in' "$work/out.txt" || status=1
# The fake checked the form and its signature and answered both requests.
python3 - "$control" <<'END'
import json, sys, urllib.request
journal = json.load(urllib.request.urlopen("http://127.0.0.1:%s/journal" % sys.argv[1]))
got = [(e["method"], e["path"], e["status"]) for e in journal]
want = [("POST", "/identity/2.0/access", 200), ("GET", "/identity/2.0/config", 200)]
if got != want:
    sys.exit("journal: %s" % got)
END
[ $status = 0 ] || { echo "the device did not log in"; exit 1; }
echo "device login checked"
