#!/usr/bin/env bash
# Installs the engine from a build folder into a fresh prefix, builds the
# consumer program against the installed package and runs it on a fixture.
# Fails when the install carries internal headers or zlib's.
#   tests/consumer/run.sh BUILD_DIR
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "$1" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
leaked=$(find "$work/prefix/include" -type f ! -path "*/include/morvane/*")
if [[ -n "$leaked" ]] || grep -rlq "zlib.h\|\"archive/\|\"base/\|\"platform/" "$work/prefix/include"; then
  echo "consumer: the install exposes internal headers:" >&2
  echo "$leaked" >&2
  exit 1
fi
cmake -S "$here" -B "$work/build" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/build" >/dev/null
"$work/build/consumer" "$here/../fixtures/extraction/infozip.zip" "docs/readme.txt"
echo "consumer: 1 passed, 0 failed"
