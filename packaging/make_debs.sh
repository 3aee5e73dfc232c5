#!/usr/bin/env bash
# Makes the Debian packages from a static and a shared build configured with
# the prefix /usr (the linux and linux-shared presets), without building
# again, the way Debian's tools make them: each package's install
# components staged in its tree, binaries stripped, the manual page and the
# changelog compressed, the dependencies found by dpkg-shlibdeps, the
# control file made from debian/control by dpkg-gencontrol:
#   libmorvane<V>   the shared library libmorvane.so.<V> (component runtime)
#   libmorvane-dev  the headers, libmorvane.so and libmorvane.a, the CMake
#                   package and the pkg-config files (component development
#                   of both builds)
#   zaunzip         zaunzip, linked to the shared library (component zaunzip)
#   packaging/make_debs.sh STATIC_BUILD SHARED_BUILD OUT_DIR
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
static_build="$(cd "$1" && pwd)"
shared_build="$(cd "$2" && pwd)"
mkdir -p "$3"
out="$(cd "$3" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() {
  echo "make_debs: $*" >&2
  exit 1
}

multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
libdir=usr/lib/$multiarch
for build in "$static_build" "$shared_build"; do
  if ! grep -qx "CMAKE_INSTALL_PREFIX:PATH=/usr" "$build/CMakeCache.txt" ||
    ! grep -qx "CMAKE_INSTALL_LIBDIR:PATH=lib/$multiarch" "$build/CMakeCache.txt"; then
    fail "$build is not configured with the prefix /usr (as the presets are)"
  fi
done

# The tools read debian/ and write the packages' trees below it.
cp -r "$here/debian" "$work/debian"
cd "$work"

# stage DIR BUILD COMPONENT: installs BUILD's COMPONENT into DIR.
stage() {
  DESTDIR="$work/$1" cmake --install "$2" --component "$3" --prefix /usr >/dev/null
}

# Every file installed belongs to a package: none is left out of the
# components.
for build in "$static_build" "$shared_build"; do
  stage unpackaged "$build" Unspecified
  if [[ -d unpackaged ]]; then
    fail "$build installs files in no component: $(cd unpackaged && find . -type f)"
  fi
done

# The runtime package is named after the library's SONAME (Debian policy
# 8.1): libmorvane.so.0.1 gives libmorvane0.1.
stage runtime "$shared_build" runtime
library=$(find "runtime/$libdir" -name 'libmorvane.so.*.*.*' -type f)
soname=$(readelf -d "$library" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
name=${soname%%.so.*}
soversion=${soname#*.so.}
[[ $name == *[0-9] ]] && runtime=$name-$soversion || runtime=$name$soversion
grep -qx "Package: $runtime" debian/control ||
  fail "debian/control has no package $runtime for the SONAME $soname"
mv runtime "debian/$runtime"

# The development files of both builds; what both install must be the same.
stage debian/libmorvane-dev "$static_build" development
stage shared-development "$shared_build" development
while read -r file; do
  if [[ -e debian/libmorvane-dev/$file ]] &&
    ! cmp -s "debian/libmorvane-dev/$file" "shared-development/$file"; then
    fail "the static and the shared build install different ${file#./}"
  fi
done < <(cd shared-development && find . -type f)
cp -a shared-development/. debian/libmorvane-dev/

stage debian/zaunzip "$shared_build" zaunzip

version=$(sed -n 's/^set(PACKAGE_VERSION "\(.*\)")$/\1/p' \
  "debian/libmorvane-dev/$libdir/cmake/Morvane/MorvaneConfigVersion.cmake")
[[ $(dpkg-parsechangelog -S Version) == "$version"-* ]] ||
  fail "debian/changelog's last entry is not for version $version"

packages=("$runtime" libmorvane-dev zaunzip)

# As dh_strip: no symbol or debugging information a program does not need.
strip_binaries() {
  local file
  while IFS= read -r -d '' file; do
    if [[ $file == *.a ]]; then
      strip --strip-debug --remove-section=.comment --remove-section=.note \
        --enable-deterministic-archives "$file"
    elif [[ $(head -c 4 "$file") == $'\x7fELF' ]]; then
      strip --strip-unneeded --remove-section=.comment --remove-section=.note "$file"
    fi
  done < <(find "$1" -type f -print0)
}

# finish PACKAGE: what every package holds beside its files, as Debian's
# tools leave it: documents, compressed manual pages, the overrides of
# lintian's warnings (the same for all), owner-only write permissions and
# the checksums.
finish() {
  local root=debian/$1
  strip_binaries "$root"
  local doc=$root/usr/share/doc/$1
  mkdir -p "$doc"
  cp debian/copyright "$doc/copyright"
  gzip -9nc debian/changelog >"$doc/changelog.Debian.gz"
  mkdir -p "$root/usr/share/lintian/overrides"
  cp debian/lintian-overrides "$root/usr/share/lintian/overrides/$1"
  if [[ -d $root/usr/share/man ]]; then
    find "$root/usr/share/man" -type f ! -name '*.gz' -exec gzip -9n {} +
  fi
  find "$root" -type d -exec chmod 0755 {} +
  find "$root" -type f -exec chmod 0644 {} +
  if [[ -d $root/usr/bin ]]; then
    chmod 0755 "$root"/usr/bin/*
  fi
  mkdir -p "$root/DEBIAN"
  (cd "$root" && find . -type f ! -path './DEBIAN/*' -printf '%P\0' | LC_ALL=C sort -z |
    xargs -0 -r md5sum) >"$root/DEBIAN/md5sums"
}

for package in "${packages[@]}"; do
  finish "$package"
done

# The runtime package tells the packages built against it what to depend on,
# and runs ldconfig once it is installed.
echo "$name $soversion $runtime (>= $version)" >"debian/$runtime/DEBIAN/shlibs"
echo "activate-noawait ldconfig" >"debian/$runtime/DEBIAN/triggers"
chmod 0644 "debian/$runtime/DEBIAN/shlibs" "debian/$runtime/DEBIAN/triggers"

dpkg-shlibdeps -T"debian/$runtime.substvars" "debian/$runtime/$libdir/$soname"
dpkg-shlibdeps -T"debian/zaunzip.substvars" -S"debian/$runtime" debian/zaunzip/usr/bin/zaunzip

# The -dev package depends on the -dev packages its static library and its
# pkg-config files need: those holding the modules and the libraries that
# morvane-static.pc names.
pc=debian/libmorvane-dev/$libdir/pkgconfig/morvane-static.pc
development=()
# shellcheck disable=SC2013 # the fields' values are words
for module in $(sed -n 's/^Requires: //p' "$pc"); do
  development+=("$(pkg-config --variable=pcfiledir "$module")/$module.pc")
done
# shellcheck disable=SC2013
for flag in $(sed -n 's/^Libs: //p' "$pc"); do
  if [[ $flag =~ ^-l([^:].*)$ ]]; then
    development+=("$(realpath -s "$(c++ -print-file-name="lib${BASH_REMATCH[1]}.so")")")
  fi
done
dev_depends=$(dpkg -S "${development[@]}" | sed 's/[:,].*//' | sort -u | paste -sd, - |
  sed 's/,/, /g')
echo "dev:Depends=$dev_depends" >debian/libmorvane-dev.substvars

for package in "${packages[@]}"; do
  substvars=()
  [[ -f debian/$package.substvars ]] && substvars=(-T"debian/$package.substvars")
  dpkg-gencontrol -p"$package" -P"debian/$package" "${substvars[@]}" -fdebian/files
  dpkg-deb --root-owner-group -Zxz --build "debian/$package" "$out" >/dev/null
done
