#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test the uninstaller.
# Quick and silent when everything is already there.
set -euo pipefail

need=()
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

packages=(
    cmake make g++ clang libclang-rt-14-dev clang-format
    g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686
    wine wine32:i386 wine64 fonts-wine xvfb xauth
    googletest zlib1g-dev python3 python3-pytest python3-pytest-xdist
    tinyproxy osslsigncode openssl curl nginx-light
    # ffspack reads Authenticode signatures through libcrypto.
    libssl-dev
    # The makers' registration receiver: its HTTP server, SQLite and PostgreSQL (libpq, and the server for its tests).
    libcpp-httplib-dev libsqlite3-dev libpq-dev postgresql
    # Wine's SChannel (HTTPS) needs the 32-bit GnuTLS, which --no-install-recommends may leave out.
    libgnutls30:i386
)
for p in "${packages[@]}"; do have_pkg "$p" || need+=("$p"); done
[ ${#need[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then SUDO="sudo -n"; else SUDO=; fi
export DEBIAN_FRONTEND=noninteractive
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
fi
echo "setup: installing ${need[*]}"
$SUDO apt-get update -qq </dev/null
$SUDO apt-get install -y -qq --no-install-recommends "${need[@]}" </dev/null >/dev/null
