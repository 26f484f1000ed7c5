#!/bin/sh
# Installs what building and testing wadshell needs on Debian (apt-get, as root
# or through sudo): the packages, Emscripten and Chromium for the browser
# player and its tests, and the browser tests' npm packages from their lockfile.
set -e
cd "$(dirname "$0")/.."
# dpkg-dev and file: the Debian package reads the libraries its programs need
# off the programs themselves.
packages="build-essential cmake pkg-config libncurses-dev libgtest-dev googletest \
libbenchmark-dev libtomlplusplus-dev libansilove-dev libpng-dev tmux screen python3 less procps \
dpkg-dev file groff-base zlib1g-dev emscripten chromium"
# lintian: the package test runs it on the package cpack makes.
packages="$packages lintian"
# The shell's own music player: libxmp decodes the modules, PulseAudio's simple
# API (or ALSA) plays them; the sound test runs a private PulseAudio server.
packages="$packages libxmp-dev libpulse-dev libasound2-dev pulseaudio pulseaudio-utils"
# The web page's music decoder is libxmp's Debian source compiled with
# Emscripten: dpkg-source unpacks it, Debian's keyring checks the index.
packages="$packages debian-archive-keyring"
# The key tape tests: asciinema plays the recordings, pyte is the terminal
# they are played into (and the VT100 session's bytes too), Pillow reads the GIFs (libpng-dev above: the picture
# plugin reads back the glyphs it draws).
packages="$packages asciinema python3-pyte python3-pil"
# The reference renderer of ANSI art, which the picture tests compare
# wadpack's pictures with and draw its unpacked art by.
packages="$packages ansilove"
# CI's builds: ninja, and clang with its sanitizer and libFuzzer runtimes and
# llvm-symbolizer, which names the lines in sanitizer reports.
packages="$packages ninja-build clang libclang-rt-dev llvm"
# CI holds the C++ files to .clang-format with Debian's clang-format (14).
packages="$packages clang-format"
# The colour tests in real terminal emulators: an X server without a screen,
# xterm, kitty and alacritty (drawn by Mesa's software renderer), foot with
# weston to run it in, the font they are given, xdotool to type and
# ImageMagick's import to read the pixels.
packages="$packages xvfb xterm kitty alacritty foot weston libgl1-mesa-dri fonts-dejavu-core \
xdotool imagemagick"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  as_root=""
  [ "$(id -u)" -ne 0 ] && as_root="sudo"
  $as_root apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $as_root apt-get install -y -qq $missing
fi
# Node.js comes with Emscripten when the machine has none; npm with it or beside it.
command -v npm >/dev/null 2>&1 || {
  as_root=""
  [ "$(id -u)" -ne 0 ] && as_root="sudo"
  DEBIAN_FRONTEND=noninteractive $as_root apt-get install -y -qq npm
}
scripts/fetch-libxmp-source.sh
# Exactly the lockfile's packages (playwright-core and axe-core, with no
# dependencies: a second's work).
npm ci --prefix web/test --no-audit --no-fund --silent
