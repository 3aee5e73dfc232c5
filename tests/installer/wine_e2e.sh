#!/usr/bin/env bash
# End-to-end run of the installer under Wine, in a 64-bit prefix where it has
# not run (a fresh one of its own, or the test run's: see wine_prefix_choose
# in wine_lib.sh): first a run without the kit; then unpacking the stand-in
# kit below the program folder (times and attributes), the two tools launched
# in its "bin\" folder, the client library copied into both system folders,
# the service running, the program ending by itself; a second run over the
# installation with the server stopped; a kit with a damaged item, whose
# prompt the stand-in user answers; runs that Wine reports as Windows Server
# 2003, XP, 2000 and XP x64, also by an installer that takes none of the calls
# that Windows added after 2000 (its fallbacks then choose the folder and set
# the times); and a service that never starts. Each run leaves the install log
# (Morvane.log beside the installer) with the lines that say what happened.
#
# usage: wine_e2e.sh [BUILD_FOLDER]   (default: build/mingw-x64)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build/mingw-x64}" && pwd)
# shellcheck source=wine_lib.sh
source "$here/wine_lib.sh"

work=$(mktemp -d)
wine_prefix_choose "$work"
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

# log_text: the install log of the last run, its lines without their
# timestamps ("2011-09-20 14:30:00.000  ", 25 characters).
log_text() {
  sed -e $'1s/^\xEF\xBB\xBF//' -e $'s/\r$//' "$setup/Morvane.log" | cut -c26-
}
# logged TEXT: a whole line of the log; logged_like REGEX: the same, by an
# extended regular expression; logged_times N TEXT: exactly N such lines.
logged() { log_text | grep -qxF -- "$1"; }
logged_like() { log_text | grep -qxE -- "$1"; }
logged_times() { [[ $(log_text | grep -cxF -- "$2") == "$1" ]]; }

wait_until_stopped() {
  local i
  for i in $(seq 1 30); do
    [[ $(service_state) == *STOPPED* ]] && return 0
    sleep 1
  done
  return 1
}

echo "# prefix $WINEPREFIX"
wine_prefix_create
# The first runs see Windows 7, as in a new prefix, whatever a run before in
# the same prefix left set.
check "Wine set to report Windows 7" set_windows_version win7
install_setup "$build"
setup=$(wine_drive_c setup)
kit_dir="$work/kit"
mkdir -p "$kit_dir"
(cd "$kit_dir" && python3 -c "import zipfile,sys; zipfile.ZipFile(sys.argv[1]).extractall()" "$setup/$KIT_NAME")

program=$(wine_drive_c "Program Files (x86)/Firebird/Firebird_1_5")
program_win='C:\Program Files (x86)\Firebird\Firebird_1_5\'
system32=$(wine_drive_c windows/system32)
syswow64=$(wine_drive_c windows/syswow64)

echo "# no kit"
mv "$setup/$KIT_NAME" "$work/kit.zip"
check "installer ends by itself without its kit" install_run
check "log: the kit is missing" \
  logged "Kit: not unpacked: File \"C:\\setup\\$KIT_NAME\" not found - Native error: 00012"
check "log: the tools cannot be launched" \
  logged_like 'Registration tool: cannot launch .*\\bin\\instreg\.exe install, error [0-9]+ .*'
check "log: no client library to copy" \
  logged_like 'Client library: cannot copy to C:\\Windows\\System32\\gds32\.dll, error [0-9]+ .*'
check "log: the service does not exist" logged_like 'Service: OpenServiceW failed, error 1060 .*'
check "log: every step after the folder failed" \
  logged "Finished: failed steps: Kit, Registration tool, Service tool, Client library, Service"
mv "$work/kit.zip" "$setup/$KIT_NAME"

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
check "log: the kit unpacked" logged "Kit: unpacked into $program_win"
check "log: the service's wait" logged_like 'Service: running after [0-9]+ ms'
check "log: every step succeeded" logged "Finished: every step succeeded"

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

echo "# a kit with a damaged item"
wine_run 60 sc stop "$SERVICE_NAME" >/dev/null 2>&1 || true
check "service stopped for the damaged kit" wait_until_stopped
python3 "$here/make_kit.py" "$build/installer/kit" "$setup/$KIT_NAME" doc/hidden.txt
printf 'changed' >"$program/doc/readonly.txt"
# Nobody can see the engine's prompt under the null display driver: the
# stand-in user answers it.
wine_run 90 "$build/installer/kit/answer_prompt.exe" ignore 60 >"$work/prompt.txt" &
answerer=$!
check "installer ends by itself once its prompt is answered" install_run
check "the engine's own prompt came and was answered" wait "$answerer"
check "the prompt was the engine's failure prompt" \
  grep -q 'File processing error, possibly disk is full' "$work/prompt.txt"
check "log: the damaged item with its native error" \
  logged_like 'Kit: item "doc\\hidden\.txt" failed, native error 8, error code 4: .+'
check "log: the prompt's answer" logged 'Kit: item "doc\hidden.txt" skipped, extraction goes on'
check "log: the kit unpacked but for one item" \
  logged "Kit: unpacked into $program_win, 1 item(s) failed"
check "item after the damaged one extracted" \
  same "$kit_dir/doc/readonly.txt" "$program/doc/readonly.txt"
check "service runs after the damaged kit" service_runs
check "log: only the kit failed" logged "Finished: failed steps: Kit"
python3 "$here/make_kit.py" "$build/installer/kit" "$setup/$KIT_NAME"

# The versions of the server's era. 64-bit Wine takes XP x64 and Server
# 2003 from winecfg, and XP and 2000 only from its registry value. The same
# prefix serves them all; a run that installs into the first run's folder
# stops the service first, whose program file it would replace.
xp_program=$(wine_drive_c "Archivos de programa/Firebird/Firebird_1_5")
xp_program_win='C:\Archivos de programa\Firebird\Firebird_1_5\'
oldest_installer="$build/installer/kit/oldest-windows/Morvane.exe"

set_registry_version() {
  wine_run 60 reg add 'HKCU\Software\Wine' /v Version /d "$1" /f >/dev/null 2>&1
}

# installs_as WINDOWS FOLDER FOLDER_WIN OS_NAME [INSTALLER]: runs the
# installer (Morvane.exe, or INSTALLER in its place) with Wine set as it is;
# the log must name the Windows seen by WINDOWS (an extended regular
# expression) and the program folder FOLDER_WIN chosen for OS_NAME, and the
# kit must be unpacked there (FOLDER), with its times.
installs_as() {
  local windows=$1 folder=$2 folder_win=$3 os_name=$4 installer=${5:-}
  if [[ $folder == "$program" ]]; then
    wine_run 60 sc stop "$SERVICE_NAME" >/dev/null 2>&1 || true
    check "service stopped before installing over it" wait_until_stopped
  fi
  rm -rf "$folder"
  [[ -z $installer ]] || cp "$installer" "$setup/Morvane.exe"
  check "installer ends by itself" install_run
  cp "$build/installer/Morvane.exe" "$setup/Morvane.exe"
  check "log: the Windows seen" logged_like "Windows: $windows"
  check "log: the program folder for $os_name" logged "Program folder: $folder_win ($os_name)"
  check "kit unpacked there" same "$kit_dir/bin/fbclient.dll" "$folder/bin/fbclient.dll"
  check "with its times" kit_time_is "$folder/bin/fbclient.dll"
}

readonly kNoNativeCall=' \(as this program sees it: the system has no GetNativeSystemInfo\)'

echo "# Windows Server 2003 x64"
check "Wine set to report Windows Server 2003" set_windows_version win2003
installs_as '5\.2\.[0-9]+, server, AMD64' "$program" "$program_win" "Windows 5.2"

echo "# Windows XP (Wine's registry)"
check "Wine set to report Windows XP" set_registry_version winxp
installs_as '5\.1\.[0-9]+, workstation, AMD64' "$xp_program" "$xp_program_win" "Windows XP"

echo "# Windows 2000 (Wine's registry), by the installer without the calls of XP"
check "Wine set to report Windows 2000" set_registry_version win2k
installs_as "5\.0\.[0-9]+, workstation, AMD64$kNoNativeCall" "$program" "$program_win" \
  "Windows 5.0" "$oldest_installer"

echo "# Windows XP x64, by the installer and by the one without the calls of XP"
check "Wine set to report Windows XP x64" set_windows_version winxp64
installs_as '5\.2\.[0-9]+, workstation, AMD64' "$xp_program" "$xp_program_win" "Windows XP"
installs_as "5\.2\.[0-9]+, workstation, AMD64$kNoNativeCall" "$xp_program" "$xp_program_win" \
  "Windows XP" "$oldest_installer"

echo "# a service that never starts"
# The service runs from the program folder of the first run, where it was
# registered; told to hang there, it stays start-pending for good.
wine_run 60 sc stop "$SERVICE_NAME" >/dev/null 2>&1 || true
check "service stopped before it is told to hang" wait_until_stopped
touch "$program/bin/fbserver.hang"
check "installer ends by itself while the service hangs" install_run
check "log: the service's first and last state, no progress" \
  logged_times 2 "Service: START_PENDING, checkpoint 1, wait hint 2000 ms"
check "log: how long the installer waited" logged_like 'Service: not running after [0-9]+ ms'
check "log: only the service failed" logged "Finished: failed steps: Service"

if ((failures)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
