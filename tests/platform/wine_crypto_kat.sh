#!/usr/bin/env bash
# Runs the cryptography's known-answer tests of a Windows build under Wine,
# in a fresh prefix of its own that is removed afterwards. Prints the
# program's lines (mismatches and "N passed, M failed") and fails when it
# does.
#
# usage: wine_crypto_kat.sh [BUILD_FOLDER]   (default: build/mingw-x64)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(cd "${1:-$here/../../build/mingw-x64}" && pwd)

work=$(mktemp -d)
export WINEPREFIX="$work/prefix"
export WINEDEBUG=-all
# No Mono or Gecko: a console program needs neither, and their installers
# would ask.
export WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  timeout 30 wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

# The first command in a new prefix also boots it, which takes a while and
# says so on stderr: shown only when the run fails.
if ! timeout --kill-after=10 300 wine "$build/crypto_kat.exe" 2>"$work/wine.log" |
    tr -d '\r'; then
  cat "$work/wine.log" >&2
  exit 1
fi
