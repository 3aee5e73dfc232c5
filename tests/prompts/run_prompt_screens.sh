#!/usr/bin/env bash
# Shows the engine's built-in prompts as real windows: the Windows build's
# prompt_screens_test runs under Wine on a virtual screen (Xvfb) of its own,
# in a 64-bit prefix (a fresh one, or the test run's: see wine_prefix_choose
# in installer/wine_lib.sh) that, unlike the other Wine runs, has a display.
# The program answers every prompt itself; its screenshots and layout.txt
# are kept in BUILD_FOLDER/prompt-screens/ as PNG files.
#
# usage: run_prompt_screens.sh BUILD_FOLDER   (e.g. build/mingw-x64)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
tests=$(dirname "$here")
build=$(cd "${1:?usage: run_prompt_screens.sh BUILD_FOLDER}" && pwd)
# shellcheck source=../installer/wine_lib.sh
source "$tests/installer/wine_lib.sh"

# The program takes about 20 seconds; each of its prompts gives up on its
# own after 20.
readonly kProgramSeconds=180
readonly kScreenSeconds=30

program="$build/tests/prompts/prompt_screens_test.exe"
screens="$build/prompt-screens"
[[ -f $program ]] || {
  echo "no $program" >&2
  exit 1
}
rm -rf "$screens"
mkdir -p "$screens"

work=$(mktemp -d)
wine_prefix_choose "$work"
xvfb_pid=
cleanup() {
  wine_stop
  if [[ -n $xvfb_pid ]]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number to descriptor 3.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for ((i = 0; i < kScreenSeconds * 10; i++)); do
  [[ -s $work/display ]] && break
  sleep 0.1
done
if [[ ! -s $work/display ]]; then
  cat "$work/xvfb.log" >&2
  echo "no virtual screen within ${kScreenSeconds} s" >&2
  exit 1
fi
export DISPLAY=":$(head -1 "$work/display")"
echo "# virtual screen $DISPLAY"

# No Mono or Gecko: their installers would ask on the screen. The X11
# driver, which a prefix shared with the headless runs has in place of the
# null one. Without a window manager Wine draws the frames itself, and a
# window closes at once instead of waiting for a manager to withdraw it.
export WINEDLLOVERRIDES="mscoree,mshtml="
wine_run 300 reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d x11 /f >/dev/null 2>&1
wine_run 60 reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
timeout 120 wineserver -w
# Debian's Wine leaves its own fonts out of a new prefix: the dialogs' face
# (Tahoma) and the frame buttons' symbols (Marlett) are put where every
# Windows program finds them.
for font in tahoma.ttf tahomabd.ttf marlett.ttf; do
  cp "/usr/share/wine/fonts/$font" "$(wine_drive_c windows/Fonts)/"
done
wine_run 60 reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
  /v Debugger /f >/dev/null 2>&1 || true

export MORVANE_TEST_DATA="Z:${tests//\//\\}"
export MORVANE_PROMPT_SCREENS="Z:${screens//\//\\}"
export LC_ALL=C.UTF-8
export TZ=UTC
export GTEST_COLOR=no
status=0
(cd "$work" && wine_run "$kProgramSeconds" "$program" </dev/null >"$work/log.raw" 2>&1) ||
  status=$?
tr -d '\r' <"$work/log.raw" | tee "$screens/run.log"
if ((status == 124)); then
  echo "prompt_screens_test: no result within ${kProgramSeconds} s"
fi

for bitmap in "$screens"/*.bmp; do
  [[ -e $bitmap ]] || continue
  convert "$bitmap" "${bitmap%.bmp}.png" && rm "$bitmap"
done
echo "# screenshots in $screens:"
(cd "$screens" && ls -- *.png 2>/dev/null | tr '\n' ' ')
echo
exit "$status"
