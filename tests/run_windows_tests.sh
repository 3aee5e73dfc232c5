#!/usr/bin/env bash
# Runs every Windows test program of a MinGW build under Wine, in a headless
# 64-bit prefix (a fresh one of its own, or the test run's: see
# wine_prefix_choose in installer/wine_lib.sh), so that the Win32 platform
# layer meets a real Windows API; the cryptography's known-answer tests run
# once more with Nettle kept off the processor's AES and SHA instructions, as
# on the processors of XP's era. Prints each program's GoogleTest summary (its whole
# output when it fails) and a closing count of test cases; fails when any
# program fails, crashes or runs out of time.
#
# usage: run_windows_tests.sh BUILD_FOLDER   (e.g. build/mingw-x64)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(cd "${1:?usage: run_windows_tests.sh BUILD_FOLDER}" && pwd)
# shellcheck source=installer/wine_lib.sh
source "$here/installer/wine_lib.sh"

# A program gets this long; the slowest takes a few seconds.
readonly kProgramSeconds=120

work=$(mktemp -d)
wine_prefix_choose "$work"
trap 'wine_stop; rm -rf "$work"' EXIT

# Wine maps "/" to drive Z:.
export MORVANE_TEST_DATA="Z:${here//\//\\}"
# English: OEM code page 437, ANSI 1252. Wine takes its time zone from TZ:
# UTC as on the build machines, whose fixtures were made in it.
export LC_ALL=C.UTF-8
export TZ=UTC
export GTEST_COLOR=no
# The clock's tests need a zone with summer time: Central European time,
# its rule spelled out so that no zone database is needed.
readonly kClockZone="CET-1CEST,M3.5.0,M10.5.0/3"
readonly kClockProgram=win32_platform_test

mapfile -t programs < <(find "$build/tests" -maxdepth 1 -name '*.exe' | sort)
if ((${#programs[@]} == 0)); then
  echo "no Windows test programs in $build/tests" >&2
  exit 1
fi

echo "# prefix $WINEPREFIX"
wine_prefix_headless
# A crash ends the program at once instead of waiting in Wine's debugger.
wine_run 60 reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
  /v Debugger /f >/dev/null 2>&1 || true

# count LOG KIND: the number GoogleTest's summary gives for KIND (PASSED,
# FAILED, SKIPPED), 0 without such a line.
count() {
  sed -n "s/^\[  $2 *\] \([0-9]*\) tests\?[.,].*/\1/p" "$1" | head -1 | grep . || echo 0
}

passed=0
failed=0
skipped=0
failed_programs=()
# run_program NAME PROGRAM [VARIABLE=VALUE...]: one program, with its
# environment, counted under NAME.
run_program() {
  local name=$1 program=$2
  shift 2
  local log="$work/$name.log" zone=$TZ status=0
  [[ $name == "$kClockProgram" ]] && zone=$kClockZone
  local attempt
  for attempt in 1 2; do
    status=0
    (cd "$work" && export TZ="$zone" "$@" &&
      wine_run "$kProgramSeconds" "$program" </dev/null >"$log.raw" 2>&1) || status=$?
    # A program that printed nothing at all never reached its first test:
    # Wine did not start it (seen once on a loaded machine). It gets one
    # more start; a program that ran and failed does not.
    ((status != 0)) && [[ ! -s $log.raw ]] && ((attempt == 1)) || break
    echo "$name: exit $status before any output; started again"
  done
  tr -d '\r' <"$log.raw" >"$log"
  local program_failed
  program_failed=$(count "$log" FAILED)
  passed=$((passed + $(count "$log" PASSED)))
  skipped=$((skipped + $(count "$log" SKIPPED)))
  echo "== $name"
  if ((status == 0)); then
    grep -E '^\[  (PASSED|SKIPPED|FAILED) *\]' "$log" || true
  else
    # A crash or a time-out ends the program before its summary.
    ((program_failed > 0)) || program_failed=1
    cat "$log"
    if ((status == 124)); then
      echo "$name: no result within ${kProgramSeconds} s"
    fi
    failed_programs+=("$name")
  fi
  failed=$((failed + program_failed))
}

for program in "${programs[@]}"; do
  run_program "$(basename "$program" .exe)" "$program"
done
# Nettle takes the processor's AES and SHA instructions where it finds them;
# the processors of XP's era have none, and its other code runs there.
run_program crypto_test_without_processor_extensions "$build/tests/crypto_test.exe" \
  NETTLE_FAT_OVERRIDE=none

if ((${#failed_programs[@]})); then
  echo "failed: ${failed_programs[*]}"
fi
echo "windows: $passed passed, $failed failed, $skipped skipped"
((${#failed_programs[@]} == 0))
