# Helpers for running the installer under Wine, shared by the end-to-end
# test and the demo. Source it; it defines functions only.
#
# Every Wine command runs under timeout, in the prefix named by WINEPREFIX;
# the caller ends the prefix's processes with wine_stop in an EXIT trap.

export WINEDEBUG=-all
export WINEARCH=win64

KIT_NAME="Firebird-1.5.6.5026-0_win32.zip"
SERVICE_NAME="FirebirdServerDefaultInstance"

# wine_run SECONDS PROGRAM ARGS...: a Wine command that must end in time.
wine_run() {
  local seconds=$1
  shift
  timeout --kill-after=10 "$seconds" wine "$@"
}

# wine_prefix_choose WORK: the prefix to run in. A whole test run makes one
# prefix (wine_prefix_make) and names it in MORVANE_WINE_PREFIX; its Wine
# stages then take turns in it, each setting the display driver and the
# Windows version it needs, and each running once in it. A script run alone
# gets a fresh prefix in WORK, its own folder, which it removes at the end.
wine_prefix_choose() {
  export WINEPREFIX=${MORVANE_WINE_PREFIX:-$1/prefix}
}

# wine_prefix_make FOLDER: a new 64-bit prefix there (FOLDER is absolute),
# booted once, for a test run's Wine stages.
wine_prefix_make() {
  rm -rf "$1"
  WINEPREFIX=$1 wine_run 300 wineboot --init >/dev/null 2>&1
  WINEPREFIX=$1 timeout 120 wineserver -w
}

# A headless 64-bit prefix (made at the first command when it is new): the null display driver lets windows
# exist without a display, and a dialogue would hang instead of showing.
# The server then stays up, so that each program after it starts at once.
# The boot's output goes nowhere: the system processes it leaves running
# would hold a pipe open.
wine_prefix_headless() {
  wine_run 300 reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f \
    >/dev/null 2>&1
  timeout 120 wineserver -w
  timeout 30 wineserver -p
}

# A headless prefix with the service manager started: the installer gives
# the service tool one second before it starts the service, and a Wine that
# boots its system processes on that first launch can take longer.
wine_prefix_create() {
  wine_prefix_headless
  wine_run 120 sc query "$SERVICE_NAME" >/dev/null 2>&1 || true
}

wine_stop() {
  [[ -n "${WINEPREFIX:-}" && -d "$WINEPREFIX" ]] || return 0
  timeout 30 wineserver -k >/dev/null 2>&1 || true
}

# The Linux path of a folder on the prefix's drive C:, e.g. "windows".
wine_drive_c() {
  printf '%s/drive_c/%s' "$WINEPREFIX" "$1"
}

# install_setup BUILD: puts Morvane.exe and a freshly made kit (from the
# build's stand-in kit programs) into C:\setup\.
install_setup() {
  local build=$1 here
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  local setup
  setup=$(wine_drive_c setup)
  mkdir -p "$setup"
  cp "$build/installer/Morvane.exe" "$setup/"
  python3 "$here/make_kit.py" "$build/installer/kit" "$setup/$KIT_NAME"
}

# install_run: runs the installer from C:\setup\; fails when it does not end
# by itself within two minutes (a dialogue would keep it waiting).
install_run() {
  wine_run 120 'C:\setup\Morvane.exe'
}

# service_state: the service's state line as the service control tool
# prints it.
service_state() {
  wine_run 60 sc query "$SERVICE_NAME" 2>/dev/null | tr -d '\r' |
    grep -E 'STATE' || true
}
