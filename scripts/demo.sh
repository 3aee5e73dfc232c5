#!/usr/bin/env bash
# The main job, shown end to end: builds the installer for 64-bit Windows and
# a stand-in server kit, installs under Wine in a fresh prefix of its own,
# then shows the installed files and the state of the server's service.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bash scripts/setup.sh --wine

# MORVANE_DEMO_BUILD picks another build folder than the preset's own.
build=${MORVANE_DEMO_BUILD:-$root/build/mingw-x64}
echo "== Building Morvane.exe and the stand-in kit's programs (mingw-x64)"
cmake --preset mingw-x64 -B "$build" >/dev/null
cmake --build "$build" -j2 --target Morvane kit_instreg kit_instsvc kit_fbserver

# shellcheck source=../tests/installer/wine_lib.sh
source "$root/tests/installer/wine_lib.sh"
work=$(mktemp -d)
export WINEPREFIX="$work/prefix"
trap 'wine_stop; rm -rf "$work"' EXIT

echo "== Preparing a fresh Wine prefix (takes a few seconds)"
wine_prefix_create
install_setup "$build"
echo "C:\\setup\\ holds:"
ls -l "$(wine_drive_c setup)"

echo "== Running C:\\setup\\Morvane.exe"
install_run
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
wine_run 60 sc query "$SERVICE_NAME" | tr -d '\r'
