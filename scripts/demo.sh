#!/usr/bin/env bash
# The main job, shown end to end: builds the installer for 64-bit Windows and
# a stand-in server kit, installs under Wine in a fresh prefix of its own,
# then shows the installed files, the state of the server's service and the
# installer's log, Morvane.log. The setup and the build write to a log file
# of their own, which is shown (its end) only when they fail.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

# MORVANE_DEMO_BUILD picks another build folder than the preset's own.
build=${MORVANE_DEMO_BUILD:-$root/build/mingw-x64}
mkdir -p "$build"
build_log=$build/demo-build.log
: >"$build_log"

fail() {
  echo "demo.sh: FAILED: $*" >&2
  exit 1
}

# quietly WHAT COMMAND...: runs the command with its output in the build
# log; when it fails, shows the log's last lines and stops.
quietly() {
  local what=$1
  shift
  if ! "$@" >>"$build_log" 2>&1; then
    echo "demo.sh: FAILED: $what; the last lines of $build_log:" >&2
    tail -n 40 "$build_log" >&2
    exit 1
  fi
}

echo "== Setting up, then building Morvane.exe and the stand-in kit's programs (mingw-x64)"
echo "   their output: $build_log"
quietly "setting up (scripts/setup.sh --wine)" bash scripts/setup.sh --wine
quietly "configuring the build" cmake --preset mingw-x64 -B "$build"
quietly "building" cmake --build "$build" -j2 --target Morvane kit_instreg kit_instsvc kit_fbserver

# shellcheck source=../tests/installer/wine_lib.sh
source "$root/tests/installer/wine_lib.sh"
work=$(mktemp -d)
export WINEPREFIX="$work/prefix"
trap 'wine_stop; rm -rf "$work"' EXIT

echo "== Preparing a fresh Wine prefix (takes a few seconds)"
quietly "preparing the Wine prefix" wine_prefix_create
quietly "putting Morvane.exe and the kit into C:\\setup\\" install_setup "$build"
echo "C:\\setup\\ holds: $(cd "$(wine_drive_c setup)" && echo *)"

echo "== Running C:\\setup\\Morvane.exe"
install_run || fail "the installer did not end by itself within two minutes"
echo "The installer ended by itself."

# The tools run on their own after the launch; let them finish.
sleep 2

program=$(wine_drive_c "Program Files (x86)/Firebird/Firebird_1_5")
echo "== Installed below C:\\Program Files (x86)\\Firebird\\Firebird_1_5\\"
(cd "$program" && find . -printf '%M %TY-%Tm-%Td %TH:%TM %10s  %p\n' | sort -k5)
echo "DOS attributes of the kit's documents:"
wine_run 60 cmd /c attrib 'C:\Program Files (x86)\Firebird\Firebird_1_5\doc\*' | tr -d '\r'

echo "== Client library in the system folders"
for dir in system32 syswow64; do
  ls -l "$(wine_drive_c "windows/$dir")"/{fbclient,gds32}.dll
done

echo "== Service FirebirdServerDefaultInstance"
wine_run 60 sc query "$SERVICE_NAME" | tr -d '\r' | grep -E 'SERVICE_NAME|STATE|EXIT_CODE'

# Beside Morvane.exe, or in %TEMP% when C:\setup\ could not be written; it
# goes with the prefix, so it is shown here.
install_log=$(wine_drive_c setup/Morvane.log)
[[ -f $install_log ]] || install_log=$(find "$WINEPREFIX/drive_c/users" -name Morvane.log | head -1)
[[ -n $install_log ]] || fail "the installer wrote no Morvane.log"
shown=${install_log#"$WINEPREFIX/drive_c/"}
echo "== The installer's log, C:\\${shown//\//\\}"
sed '1s/^\xEF\xBB\xBF//' "$install_log" | tr -d '\r'
