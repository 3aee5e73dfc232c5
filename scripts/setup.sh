#!/usr/bin/env bash
# Installs everything the build, the tests and the fixture makers need, from
# Debian's packages. Safe to run again: apt-get skips what is installed.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  zlib1g-dev libssl-dev nettle-dev libgtest-dev googletest
  mingw-w64 g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  libz-mingw-w64-dev
  zip unzip 7zip libarchive-tools python3
  tmux
  clang libclang-rt-14-dev
  # The installed package's test: the Debian package's dependencies
  # (dpkg-shlibdeps), the shared library's SONAME and exports.
  dpkg-dev binutils
)

# ISA-L, the fast inflater of x86-64 Linux builds.
if [[ "$(uname -s)" == Linux && "$(uname -m)" == x86_64 ]]; then
  packages+=(libisal-dev)
fi

if [[ "${1:-}" == "--wine" ]]; then
  # Wine's CNG encrypts through GnuTLS, which Wine only recommends. The
  # prompts are shown on a virtual screen in Wine's own fonts, and their
  # screenshots kept as PNG.
  packages+=(wine64 wine libgnutls30 xvfb fonts-wine imagemagick)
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
