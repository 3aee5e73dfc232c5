#!/usr/bin/env bash
# Installs the engine from a static and from a shared build into fresh
# prefixes, and uses each as a caller outside the tree would, through the
# CMake package and through pkg-config: the consumer program's checks
# (consumer.cpp), the README's example, taken from README.md so that the
# two cannot drift, and for the shared build the library's SONAME and
# exports, zaunzip linked to it, and the Debian package cpack makes.
# Fails when an install carries internal headers or zlib's.
#   tests/consumer/run.sh STATIC_BUILD_DIR SHARED_BUILD_DIR
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
static_build="$(cd "$1" && pwd)"
shared_build="$(cd "$2" && pwd)"
fixtures="$root/tests/fixtures"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

passed=0
failed=0
# check NAME COMMAND...: runs COMMAND, shows its output when it fails.
check() {
  if "${@:2}" >"$work/out" 2>&1; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "consumer: $1: failed" >&2
    cat "$work/out" >&2
  fi
}

# The README's example: the block after the line "<!-- readme-example -->".
sed -n '/^<!-- readme-example -->$/,/^```$/p' "$root/README.md" | sed '1,2d;$d' \
  >"$work/readme_example.cpp"
if [[ ! -s "$work/readme_example.cpp" ]]; then
  echo "consumer: README.md has no example after <!-- readme-example -->" >&2
  exit 1
fi
python3 "$here/make_damaged_zip.py" "$work/damaged.zip"

headers_are_public() {
  local leaked
  leaked=$(find "$1/include" -type f ! -path "*/include/morvane/*")
  [[ -z "$leaked" ]] && ! grep -rlq "zlib.h\|\"archive/\|\"base/\|\"platform/" "$1/include"
}

# run_programs KIND BIN: the consumer's checks and the README example. The
# extraction runs with standard input closed and no terminal: nothing may
# wait for an answer.
run_programs() {
  local kind=$1 bin=$2
  check "$kind: list, find, read" "$bin/consumer" list "$fixtures/extraction/infozip.zip" \
    docs/readme.txt
  rm -rf "$work/dest"
  check "$kind: a damaged entry is reported, the rest extracted" \
    setsid -w "$bin/consumer" extract "$work/damaged.zip" "$work/dest" dir/damaged.txt </dev/null
  check "$kind: wrong and missing passwords" "$bin/consumer" password \
    "$fixtures/encryption/classic_zip.zip" text.txt
  check "$kind: a missing archive" "$bin/consumer" missing "$work/missing.zip"
  rm -rf "$work/dest"
  check "$kind: the README example" "$bin/readme_example" "$fixtures/extraction/infozip.zip" \
    "$work/dest"
}

# install_and_use KIND BUILD: installs BUILD and builds the programs against
# it with CMake and with pkg-config.
install_and_use() {
  local kind=$1 build=$2
  local prefix="$work/$kind/prefix"
  cmake --install "$build" --prefix "$prefix" >/dev/null
  check "$kind: only public headers installed" headers_are_public "$prefix"
  check "$kind: zaunzip and its manual page installed" \
    test -x "$prefix/bin/zaunzip" -a -f "$prefix/share/man/man1/zaunzip.1"

  cmake -S "$here" -B "$work/$kind/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
    -DREADME_EXAMPLE="$work/readme_example.cpp" >/dev/null
  cmake --build "$work/$kind/cmake" >/dev/null
  run_programs "$kind, CMake" "$work/$kind/cmake"

  local pc_file pkg=(pkg-config)
  pc_file=$(find "$prefix" -name morvane.pc)
  [[ $kind == static ]] && pkg+=(--static)
  export PKG_CONFIG_PATH="$(dirname "$pc_file")"
  local flags
  flags="$("${pkg[@]}" --cflags --libs morvane) -Wl,-rpath,$(pkg-config --variable=libdir morvane)"
  mkdir -p "$work/$kind/pkg-config"
  # shellcheck disable=SC2086 # the flags are words
  c++ -std=c++20 -o "$work/$kind/pkg-config/consumer" "$here/consumer.cpp" $flags
  # shellcheck disable=SC2086
  c++ -std=c++20 -o "$work/$kind/pkg-config/readme_example" "$work/readme_example.cpp" $flags
  unset PKG_CONFIG_PATH
  run_programs "$kind, pkg-config" "$work/$kind/pkg-config"
}

install_and_use static "$static_build"
install_and_use shared "$shared_build"

# The shared library: versioned, exporting the public API and not the
# engine's insides, and enough of it for zaunzip.
library=$(find "$work/shared/prefix" -name 'libmorvane.so.*.*' | head -n 1)
check "shared: a versioned SONAME" \
  bash -c "readelf -d '$library' | grep -q 'SONAME.*\[libmorvane\.so\.[0-9]*\.[0-9]*\]'"
check "shared: the engine's insides are hidden" bash -c "! nm -D --defined-only -C '$library' |
  grep -E 'TZAExtractor|TZAArchiveReader|TZADirManager|TZASelector|TReaderEvents|DecodeItem'"
check "shared: zaunzip runs on the installed library" \
  "$work/shared/prefix/bin/zaunzip" list "$fixtures/extraction/infozip.zip"

# The Debian package holds everything installed.
if ! (cd "$shared_build" && cpack -G DEB -B "$work/deb") >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  exit 1
fi
deb=$(find "$work/deb" -maxdepth 1 -name '*.deb' | head -n 1)
contents="$work/deb-contents"
dpkg-deb -c "$deb" >"$contents"
for path in bin/zaunzip share/man/man1/zaunzip.1 pkgconfig/morvane.pc include/morvane/zip.h \
  cmake/Morvane/MorvaneConfig.cmake libmorvane.so; do
  check "deb: holds $path" grep -q "$path" "$contents"
done
check "deb: its dependencies are named" bash -c "dpkg-deb -f '$deb' Depends | grep -q libc6"

echo "consumer: $passed passed, $failed failed"
[[ $failed -eq 0 ]]
