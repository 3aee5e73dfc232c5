#!/usr/bin/env bash
# Installs everything the build, the tests and the fixture makers need, from
# Debian's packages. Safe to run again: apt-get skips what is installed.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config make
  zlib1g-dev nettle-dev libgtest-dev googletest
  libbz2-dev liblzma-dev libzstd-dev
  mingw-w64 g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  libz-mingw-w64-dev
  # Nettle's assembler (AES instructions on x86_64) is written through m4.
  m4
  zip unzip 7zip libarchive-tools python3 zstd xz-utils
  tmux
  clang libclang-rt-14-dev
  # The format check, in the version the repo's .clang-format is kept by.
  clang-format-14
  # The installed package's test: the Debian package's dependencies
  # (dpkg-shlibdeps), the shared library's SONAME and exports.
  dpkg-dev binutils
  # The Debian packages' check.
  lintian
)

# ISA-L, the fast inflater of x86-64 Linux builds.
if [[ "$(uname -s)" == Linux && "$(uname -m)" == x86_64 ]]; then
  packages+=(libisal-dev)
fi

if [[ "${1:-}" == "--wine" ]]; then
  # The prompts are shown on a virtual screen in Wine's own fonts, and their
  # screenshots kept as PNG.
  packages+=(wine64 wine xvfb fonts-wine imagemagick)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The Windows builds compile libbz2, liblzma, libzstd, Nettle and the thread
# library winpthreads (of mingw-w64's libraries, built for the oldest Windows
# the programs start on) from Debian's source packages, which apt-get
# fetches (checked against Debian's signed index) and unpacks with Debian's
# patches below this folder, one link per package. The index of source
# packages is kept apart, so the system's apt configuration stays as it is.
sources=/usr/src/morvane-debian-sources
source_packages=(bzip2 xz-utils libzstd nettle mingw-w64)
mkdir -p "$sources"
missing_sources=()
for name in "${source_packages[@]}"; do
  [[ -e "$sources/$name" ]] || missing_sources+=("$name")
done
if ((${#missing_sources[@]})); then
  apt_state=$sources/.apt
  mkdir -p "$apt_state/sources.list.d" "$apt_state/lists/partial" "$apt_state/cache/archives/partial"
  # The system's Debian entries, for source packages.
  for f in /etc/apt/sources.list.d/*.sources; do
    grep -q 'debian\.org' "$f" && sed 's/^Types: deb$/Types: deb-src/' "$f"
    echo
  done >"$apt_state/sources.list.d/debian-src.sources"
  if [[ -f /etc/apt/sources.list ]]; then
    grep -E '^deb [^#]*debian\.org' /etc/apt/sources.list | sed 's/^deb /deb-src /' \
      >"$apt_state/sources.list" || true
  else
    : >"$apt_state/sources.list"
  fi
  apt_options=(
    -o "Dir::Etc::SourceList=$apt_state/sources.list"
    -o "Dir::Etc::SourceParts=$apt_state/sources.list.d"
    -o "Dir::State::Lists=$apt_state/lists"
    -o "Dir::Cache=$apt_state/cache"
  )
  apt-get "${apt_options[@]}" update -qq
  (
    cd "$sources"
    for name in "${missing_sources[@]}"; do
      # The newest version whose files the mirror serves: an index can name
      # a version before its files arrive.
      for version in $(apt-cache "${apt_options[@]}" showsrc "$name" |
                         sed -n 's/^Version: //p' | sort -V -r -u); do
        apt-get "${apt_options[@]}" source -qq "$name=$version" && break
      done
      unpacked=$(find . -maxdepth 1 -type d -name "$name-[0-9]*" | sort -V | tail -n 1)
      [[ -n "$unpacked" ]] || { echo "setup: no source package of $name" >&2; exit 1; }
      ln -sfn "${unpacked#./}" "$name"
    done
  )
fi
