#!/usr/bin/env bash
# End-to-end run of the installer under Wine, in a fresh 64-bit prefix of
# its own: unpacking the stand-in kit below the program folder (times and
# attributes), the two tools launched in its "bin\" folder, the client
# library copied into both system folders, the service running, the program
# ending by itself; then a second run over the installation with the server
# stopped, and a run that Wine reports as Windows XP x64.
#
# usage: wine_e2e.sh [BUILD_FOLDER]   (default: build/mingw-x64)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build/mingw-x64}" && pwd)
# shellcheck source=wine_lib.sh
source "$here/wine_lib.sh"

work=$(mktemp -d)
export WINEPREFIX="$work/prefix"
trap 'wine_stop; rm -rf "$work"' EXIT

failures=0
check() {
  local what=$1
  shift
  if "$@"; then
    echo "ok   - $what"
  else
    echo "FAIL - $what"
    failures=$((failures + 1))
  fi
}

# wait_for FILE: the tools run on their own after the launch; give them time.
wait_for() {
  local i
  for i in $(seq 1 30); do
    [[ -e "$1" ]] && return 0
    sleep 1
  done
  return 1
}

same() { cmp -s "$1" "$2"; }

# set_windows_version VERSION: winecfg can fail while the processes of the
# run before are still shutting down; a failure is retried, then reported.
set_windows_version() {
  local _
  for _ in 1 2 3; do
    wine_run 120 winecfg -v "$1" >/dev/null 2>&1 && return 0
    sleep 2
  done
  return 1
}

kit_time_is() {
  python3 - "$1" <<'PY'
import os, sys, time
expected = time.mktime((2011, 9, 20, 14, 30, 0, 0, 0, -1))
sys.exit(0 if int(os.stat(sys.argv[1]).st_mtime) == int(expected) else 1)
PY
}

dos_attributes() {
  wine_run 60 cmd /c attrib "$1" 2>/dev/null | tr -d '\r' | head -1
}

has_dos_attribute() {
  local letter=$1 path=$2 line
  line=$(dos_attributes "$path")
  [[ "${line%%[A-Z]:\\*}" == *"$letter"* ]]
}

service_runs() { [[ $(service_state) == *RUNNING* ]]; }

wait_until_stopped() {
  local i
  for i in $(seq 1 30); do
    [[ $(service_state) == *STOPPED* ]] && return 0
    sleep 1
  done
  return 1
}

echo "# fresh prefix"
wine_prefix_create
install_setup "$build"
setup=$(wine_drive_c setup)
kit_dir="$work/kit"
mkdir -p "$kit_dir"
(cd "$kit_dir" && python3 -c "import zipfile,sys; zipfile.ZipFile(sys.argv[1]).extractall()" "$setup/$KIT_NAME")

program=$(wine_drive_c "Program Files (x86)/Firebird/Firebird_1_5")
program_win='C:\Program Files (x86)\Firebird\Firebird_1_5\'
system32=$(wine_drive_c windows/system32)
syswow64=$(wine_drive_c windows/syswow64)

echo "# first run"
check "installer ends by itself" install_run
for item in bin/instreg.exe bin/instsvc.exe bin/fbserver.exe bin/fbclient.dll \
            doc/hidden.txt doc/readonly.txt; do
  check "extracted $item" same "$kit_dir/$item" "$program/$item"
  check "extracted $item keeps its time" kit_time_is "$program/$item"
done
check "read-only file is read-only" has_dos_attribute R "${program_win}doc\\readonly.txt"
check "hidden file is hidden" has_dos_attribute H "${program_win}doc\\hidden.txt"
check "registration tool ran in bin" wait_for "$program/bin/instreg.ran"
check "service tool ran in bin" wait_for "$program/bin/instsvc.ran"
for dir in "$system32" "$syswow64"; do
  for name in fbclient.dll gds32.dll; do
    check "client library as $name in ${dir##*/}" \
      same "$kit_dir/bin/fbclient.dll" "$dir/$name"
  done
done
check "service runs" service_runs

echo "# second run over the installation"
# A running server holds its program file open, and the engine would ask
# what to do about it; a reinstallation happens with the server stopped.
wine_run 60 sc stop "$SERVICE_NAME" >/dev/null 2>&1 || true
check "service stopped for the second run" wait_until_stopped
printf 'changed' >"$program/bin/fbclient.dll"
rm -f "$program/bin/instreg.ran" "$program/bin/instsvc.ran"
check "installer ends by itself again" install_run
check "installed file replaced" same "$kit_dir/bin/fbclient.dll" "$program/bin/fbclient.dll"
check "read-only file replaced" same "$kit_dir/doc/readonly.txt" "$program/doc/readonly.txt"
check "registration tool ran again" wait_for "$program/bin/instreg.ran"
check "service runs again" service_runs

echo "# Windows XP x64"
check "Wine set to report Windows XP x64" set_windows_version winxp64
xp_program=$(wine_drive_c "Archivos de programa/Firebird/Firebird_1_5")
check "installer ends by itself on XP, service already running" install_run
check "XP program folder" same "$kit_dir/bin/fbclient.dll" "$xp_program/bin/fbclient.dll"

if ((failures)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
