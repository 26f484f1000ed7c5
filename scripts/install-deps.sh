#!/bin/sh
# Installs what building and testing wadshell needs on Debian (apt-get, as root or through sudo).
set -e
packages="build-essential cmake pkg-config libncurses-dev libgtest-dev googletest \
libbenchmark-dev libtomlplusplus-dev libansilove-dev tmux python3 less procps \
dpkg-dev groff-base"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
as_root=""
[ "$(id -u)" -ne 0 ] && as_root="sudo"
$as_root apt-get update -qq
DEBIAN_FRONTEND=noninteractive $as_root apt-get install -y -qq $missing
