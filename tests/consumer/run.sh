#!/usr/bin/env bash
# Uses the engine as a caller outside the tree would, installed four ways:
# the static and the shared build each installed into a fresh prefix, and
# the Debian packages (packaging/make_debs.sh) unpacked into a folder,
# libmorvane-dev alone for the static library and with the runtime package
# for the shared one. Against each it builds the programs (this folder's
# NAME.cpp and the README's examples, taken from README.md so that the two
# cannot drift) through the CMake package and through pkg-config, and runs
# them as programs.txt says. Also checks what the installs hold (public
# headers only, not zlib's), the shared library's SONAME and exports,
# zaunzip on the installed library, and the packages: lintian's verdict,
# what each holds and what it depends on.
#   tests/consumer/run.sh STATIC_BUILD_DIR SHARED_BUILD_DIR
# Both builds are configured with the prefix /usr, as the presets are.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
static_build="$(cd "$1" && pwd)"
shared_build="$(cd "$2" && pwd)"
fixtures="$root/tests/fixtures"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)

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

# The programs' sources: this folder's and the README's examples.
sources="$work/src"
mkdir -p "$sources"
cp "$here"/*.cpp "$sources/"
awk -v dir="$sources" '
  /^<!-- readme-example [A-Za-z_][A-Za-z0-9_]* -->$/ { name = $3; next }
  name != "" && /^```/ {
    if (file) { close(file); file = ""; name = "" } else file = dir "/" name ".cpp"
    next
  }
  file { print > file }
' "$root/README.md"
while read -r program _; do
  if [[ -n $program && $program != \#* && ! -s $sources/$program.cpp ]]; then
    echo "consumer: programs.txt runs $program, neither $program.cpp here nor" \
      "an example in README.md after <!-- readme-example $program -->" >&2
    exit 1
  fi
done <"$here/programs.txt"
python3 "$here/make_damaged_zip.py" "$work/damaged.zip"

# run_programs KIND BIN: each run of programs.txt with BIN's programs.
run_programs() {
  local kind=$1 bin=$2 program args line
  while read -r program args; do
    [[ -z $program || $program == \#* ]] && continue
    rm -rf "$work/dest"
    line=${args//\{fixtures\}/$fixtures}
    line=${line//\{work\}/$work}
    line=${line//\{dest\}/$work/dest}
    # shellcheck disable=SC2086 # the arguments are words
    check "$kind: $program $args" setsid -w "$bin/$program" $line </dev/null
  done <"$here/programs.txt"
}

# linked_as BIN static|shared: BIN's programs link libmorvane so.
linked_as() {
  local program needed
  for program in "$1"/*; do
    [[ -f $program && -x $program ]] || continue
    needed=$(readelf -d "$program" | grep -c 'NEEDED.*\[libmorvane\.so' || true)
    if [[ $2 == static && $needed -ne 0 || $2 == shared && $needed -ne 1 ]]; then
      echo "$program: $needed libmorvane.so needed, for a $2 link"
      return 1
    fi
  done
}

headers_are_public() {
  local leaked
  leaked=$(find "$1" -type f ! -path "$1/morvane/*")
  [[ -z "$leaked" ]] && ! grep -rlq "zlib.h\|\"archive/\|\"base/\|\"platform/" "$1"
}

# use KIND PREFIX LINK MODULE [CMAKE_ARGS...]: builds the programs against
# the install in PREFIX, with CMake (given CMAKE_ARGS) and with pkg-config
# (MODULE, static or shared as LINK says), and runs them.
use() {
  local kind=$1 prefix=$2 link=$3 module=$4
  local bin="$work/$kind/cmake"
  cmake -S "$here" -B "$bin" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
    -DPROGRAMS_DIR="$sources" "${@:5}" >/dev/null
  cmake --build "$bin" >"$work/build.log" || { cat "$work/build.log" >&2; exit 1; }
  check "$kind, CMake: links libmorvane $link" linked_as "$bin" "$link"
  run_programs "$kind, CMake" "$bin"

  bin="$work/$kind/pkg-config"
  mkdir -p "$bin"
  local pc_dir pkg flags source
  pc_dir=$(dirname "$(find "$prefix" -name "$module.pc")")
  pkg=(env PKG_CONFIG_PATH="$pc_dir" pkg-config)
  flags="-Wl,-rpath,$("${pkg[@]}" --variable=libdir "$module")"
  [[ $link == static ]] && pkg+=(--static)
  flags="$("${pkg[@]}" --cflags --libs "$module") $flags"
  for source in "$sources"/*.cpp; do
    # shellcheck disable=SC2086 # the flags are words
    c++ -std=c++20 -o "$bin/$(basename "$source" .cpp)" "$source" $flags
  done
  check "$kind, pkg-config: links libmorvane $link" linked_as "$bin" "$link"
  run_programs "$kind, pkg-config" "$bin"
}

# install_and_use KIND BUILD LINK: installs BUILD into a fresh prefix and
# uses it.
install_and_use() {
  local kind=$1 build=$2 link=$3
  local prefix="$work/$kind/prefix"
  cmake --install "$build" --prefix "$prefix" >/dev/null
  check "$kind: only public headers installed" headers_are_public "$prefix/include"
  check "$kind: the libraries in the multiarch folder" \
    test -f "$prefix/lib/$multiarch/pkgconfig/morvane.pc"
  check "$kind: zaunzip and its manual page installed" \
    test -x "$prefix/bin/zaunzip" -a -f "$prefix/share/man/man1/zaunzip.1"
  use "$kind" "$prefix" "$link" morvane
}

install_and_use static "$static_build" static
install_and_use shared "$shared_build" shared

# The shared library: versioned, exporting the public API and not the
# engine's insides, and enough of it for zaunzip.
library=$(find "$work/shared/prefix" -name 'libmorvane.so.*.*' | head -n 1)
check "shared: a versioned SONAME" \
  bash -c "readelf -d '$library' | grep -q 'SONAME.*\[libmorvane\.so\.[0-9]*\.[0-9]*\]'"
check "shared: the engine's insides are hidden" bash -c "! nm -D --defined-only -C '$library' |
  grep -E 'TZAExtractor|TZAArchiveReader|TZADirManager|TZASelector|TReaderEvents|DecodeItem|::Impl\b'"
check "shared: zaunzip runs on the installed library" \
  "$work/shared/prefix/bin/zaunzip" list "$fixtures/extraction/infozip.zip"

# The Debian packages: lintian finds no error and no warning that is not
# overridden with its reason.
debs="$work/debs"
bash "$root/packaging/make_debs.sh" "$static_build" "$shared_build" "$debs"
deb() { find "$debs" -maxdepth 1 -name "$1_*.deb"; }
runtime_deb=$(deb 'libmorvane[0-9]*')
dev_deb=$(deb libmorvane-dev)
zaunzip_deb=$(deb zaunzip)
runtime=$(dpkg-deb -f "$runtime_deb" Package)
check "deb: lintian passes" lintian --fail-on error,warning "$runtime_deb" "$dev_deb" "$zaunzip_deb"

# What each package holds: the runtime package the shared library alone
# (beside its documents and lintian's overrides), the -dev package the rest
# of the library, in the multiarch folder, and zaunzip the tool.
contents() {
  dpkg-deb -c "$1" | awk '{ sub(/^\.\//, "", $6); if ($6 != "") print $6 }' | grep -v '/$' |
    grep -v "^usr/share/\(doc\|lintian\)/" | sort
}
lib="usr/lib/$multiarch"
soname=$(readelf -d "$library" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
check "deb: $runtime holds the shared library alone" diff <(contents "$runtime_deb") \
  <(printf '%s\n' "$lib/$(basename "$library")" "$lib/$soname" | sort)
contents "$dev_deb" >"$work/dev-contents"
for path in include/morvane/zip.h include/morvane/zip_archiver.h "$lib/libmorvane.a" \
  "$lib/libmorvane.so" "$lib/cmake/Morvane/MorvaneConfig.cmake" \
  "$lib/cmake/Morvane/MorvaneStaticTargets.cmake" "$lib/cmake/Morvane/MorvaneSharedTargets.cmake" \
  "$lib/pkgconfig/morvane.pc" "$lib/pkgconfig/morvane-static.pc"; do
  check "deb: libmorvane-dev holds $path" grep -qx "usr/${path#usr/}" "$work/dev-contents"
done
check "deb: libmorvane-dev leaves the shared library to $runtime" \
  bash -c "! grep -q 'libmorvane\.so\.' '$work/dev-contents'"
contents "$zaunzip_deb" >"$work/zaunzip-contents"
for path in usr/bin/zaunzip usr/share/man/man1/zaunzip.1.gz; do
  check "deb: zaunzip holds $path" grep -qx "$path" "$work/zaunzip-contents"
done
for package in "$runtime_deb" "$dev_deb" "$zaunzip_deb"; do
  name=$(dpkg-deb -f "$package" Package)
  check "deb: $name holds its copyright file and changelog" bash -c "dpkg-deb -c '$package' |
    grep -c 'usr/share/doc/$name/\(copyright\|changelog\.Debian\.gz\)$' | grep -qx 2"
done
version=$(dpkg-deb -f "$runtime_deb" Version)
check "deb: $runtime depends on what it links" \
  bash -c "dpkg-deb -f '$runtime_deb' Depends | grep -q 'libc6.*zlib1g'"
check "deb: libmorvane-dev depends on $runtime of its version and on zlib's -dev" bash -c \
  "dpkg-deb -f '$dev_deb' Depends | grep -q '$runtime (= $version).*zlib1g-dev'"
check "deb: zaunzip depends on $runtime" \
  bash -c "dpkg-deb -f '$zaunzip_deb' Depends | grep -q '$runtime (>= '"

# Built against the packages alone: the static library from libmorvane-dev
# by itself, the shared one with the runtime package it depends on.
packaged="$work/packaged"
dpkg -x "$dev_deb" "$packaged"
check "deb: only public headers" headers_are_public "$packaged/usr/include"
use deb-static "$packaged/usr" static morvane-static -DMorvane_USE_STATIC_LIBS=ON
dpkg -x "$runtime_deb" "$packaged"
use deb-shared "$packaged/usr" shared morvane
dpkg -x "$zaunzip_deb" "$packaged"
check "deb: zaunzip runs on the packaged library" \
  "$packaged/usr/bin/zaunzip" list "$fixtures/extraction/infozip.zip"

echo "consumer: $passed passed, $failed failed"
[[ $failed -eq 0 ]]
