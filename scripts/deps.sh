#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, only those missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config lld
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libboost-dev
  libtinyxml2-dev
  libxml2-utils
  libmuparser-dev
  antlr3 libantlr3c-dev default-jre-headless
  locales
  dpf-plugins-vst
  libsndfile1-dev
  dpf-source
  libxerces-c-dev
  libpng-dev zlib1g-dev libcairo2-dev libpango1.0-dev libfontconfig-dev fonts-dejavu-core
  libx11-dev libxext-dev libxtst-dev xvfb
  openbox xdotool
  zenity
  libgl-dev libopengl-dev libglu1-mesa-dev libegl-dev libegl-mesa0 libgl1-mesa-dri
  angelscript-dev
  libseccomp-dev
)

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Tests check that numbers do not follow the process locale; they need a comma-decimal locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  "${sudo_cmd[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "deps: could not generate de_DE.UTF-8; locale tests will skip"
fi
