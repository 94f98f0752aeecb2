#!/usr/bin/env bash
# Fetches Debian's box2d 2.4.1 source package once into .cache/box2d of the checkout.
# It reads the source index of the machine's own mirror for this release through a
# deb-src list and apt state of its own: the machine's apt sources and lists stay as
# they are. Quiet when the source is already there.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
cache=$root/.cache/box2d
tree=$cache/box2d-2.4.1
[ -f "$tree/.fetched" ] && exit 0

fail() {
  echo "box2d: cannot fetch Debian's box2d 2.4.1 source package: $*" >&2
  exit 1
}
command -v apt-get >/dev/null || fail "apt-get is missing"
command -v dpkg-source >/dev/null || fail "dpkg-source is missing (package dpkg-dev)"
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
[ -r "$keyring" ] || fail "$keyring is missing (package debian-archive-keyring)"

codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$codename" ] || fail "/etc/os-release names no release"
# The mirror that the machine's own sources use for the release itself.
mirror=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 'Created-By: Packages' 2>/dev/null |
  awk -v release="$codename" '$2 == release { print $1; exit }')
[ -n "$mirror" ] || fail "the apt sources in /etc/apt name no mirror for $codename"

mkdir -p "$cache"
work=$(mktemp -d "$cache/fetch.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/sources" "$work/lists/partial" "$work/cache/archives/partial" "$work/get"
cat >"$work/sources/box2d.sources" <<SOURCES
Types: deb-src
URIs: $mirror
Suites: $codename
Components: main
Signed-By: $keyring
SOURCES
apt=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$work/sources"
     -o Dir::State::Lists="$work/lists" -o Dir::Cache="$work/cache")
# apt's download sandbox user could not write the private folders.
[ "$(id -u)" -eq 0 ] && apt+=(-o APT::Sandbox::User=root)

log=$work/log
if ! apt-get "${apt[@]}" -q update >"$log" 2>&1 || grep -q '^\(W\|E\): ' "$log"; then
  cat "$log" >&2
  fail "reading the source index of $mirror $codename failed"
fi
if ! (cd "$work/get" && apt-get "${apt[@]}" -q source box2d) >>"$log" 2>&1; then
  cat "$log" >&2
  fail "apt-get source box2d failed"
fi
dsc=$(ls "$work/get"/box2d_2.4.1-*.dsc 2>/dev/null | head -n 1)
if [ -z "$dsc" ] || [ ! -f "$work/get/box2d-2.4.1/include/box2d/box2d.h" ]; then
  ls "$work/get" >&2
  fail "$mirror $codename does not carry box2d 2.4.1"
fi

rm -rf "$tree"
mv "$work/get/box2d-2.4.1" "$tree"
cp "$dsc" "$cache/"
basename "$dsc" >"$tree/.fetched"
echo "box2d: fetched $(basename "$dsc" .dsc) into $tree"
