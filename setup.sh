#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# Idempotent: calls apt-get only when something is missing.
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build pkg-config git dpkg-dev debian-archive-keyring patch
  liblua5.1-0-dev libpng-dev libjpeg-dev libwebp-dev zlib1g-dev
  libminizip-dev lzma-dev libarchive-dev libcjson-dev libmpg123-dev
  libprotobuf-dev protobuf-compiler libcurl4-openssl-dev libssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  openjdk-17-jdk-headless
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri libopengl-dev
  p7zip-full zip unzip openssl lame mpg123 webp libjpeg-turbo-progs imagemagick
  python3 python3-pil etc1tool coreutils locales clang libclang-rt-14-dev xz-utils tzdata
  fonts-dejavu-core fontconfig lua5.1 curl
  libx11-dev xvfb xauth xdotool
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# A locale with a decimal comma, so tests can prove number text ignores the process locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  if [ "$(id -u)" -eq 0 ]; then localedef -i de_DE -f UTF-8 de_DE.UTF-8 >/dev/null 2>&1 || true; fi
fi

# Box2D is built from Debian's source package with the game's settings (third_party/box2d).
"$(dirname "$0")/third_party/box2d/fetch.sh"
