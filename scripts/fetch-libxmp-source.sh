#!/bin/sh
# Fetches Debian's source package of libxmp, for the browser page's music
# decoder, and unpacks it as FOLDER/src (FOLDER: the argument, else
# ~/.cache/wadshell/libxmp, which every build folder on the machine shares).
# The machine's apt configuration is left as it is: a private sources file
# names Debian's source archive, signed with Debian's keyring, and apt keeps
# its lists in the cache. apt checks the .dsc against the signed index, and
# dpkg-source checks each tarball against the .dsc before it unpacks.
set -e
dest=${1:-$HOME/.cache/wadshell/libxmp}
[ -f "$dest/src/include/xmp.h" ] && exit 0
mkdir -p "$dest"
dest=$(cd "$dest" && pwd)
work=$(mktemp -d "$dest/fetch.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/download"
cat >"$work/debian.sources" <<SOURCES
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
set -- -o "Dir::Etc::SourceList=$work/debian.sources" -o Dir::Etc::SourceParts=/dev/null \
  -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache" -o APT::Sandbox::User=root
apt-get "$@" -qq update
(cd "$work/download" && apt-get "$@" -qq source --download-only libxmp)
# The .dsc's own signature cannot be checked without Debian's developer
# keys; its checksums came through the signed index, so that warning is
# dropped.
dpkg-source --require-strong-checksums -x "$work"/download/libxmp_*.dsc "$work/src" 2>&1 |
  grep -v -e '^gpgv:' -e 'cannot verify inline signature' >&2 || true
[ -f "$work/src/include/xmp.h" ] || { echo "libxmp's source did not unpack" >&2; exit 1; }
# Another build may have fetched it meanwhile: the first one stays.
mv -T "$work/src" "$dest/src" 2>/dev/null || [ -f "$dest/src/include/xmp.h" ]
