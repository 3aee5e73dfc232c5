#!/usr/bin/env bash
# Sets up a fresh machine, builds everything and passes the tests:
#   - the format of every C++ file (clang-format 14, the repo's
#     .clang-format),
#   - the layer check (scripts/check_layers.py),
#   - the Linux build (release) and its tests,
#   - the shared library build, and programs built against the installed
#     package of each build (CMake and pkg-config), its Debian package too,
#   - the whole test suite again under AddressSanitizer and UBSan,
#   - the tests of the threaded paths (morvane::zip and zaunzip, which test
#     on every core) under ThreadSanitizer,
#   - clang's thread-safety analysis of the annotated locks, as errors,
#   - a bounded run of the fuzz targets (45 seconds each),
#   - the Windows cross-builds for x86_64 and i686, tests included,
#   - the import tables of the shipped Windows programs against the oldest
#     Windows they are made for (scripts/check_windows_imports.py),
#   - the x86_64 test programs under Wine (the i686 ones only link: this
#     machine's kernel runs no 32-bit programs), the known-answer tests of
#     the Windows cryptography among them,
#   - the engine's built-in prompts as windows, under Wine on a virtual
#     screen (screenshots kept in build/mingw-x64/prompt-screens),
#   - the installer end to end under Wine (64-bit prefix).
# Any failure, sanitizer report included, fails the run.
#
# After the setup and the two quick checks the stages run side by side: two
# builds at a time with half the cores each, the tests of a build beside the
# builds after it, and the Wine stages in turn in one prefix made for the
# run. Each stage writes build/ci-logs/STAGE.log; a line tells when a stage
# ends, and at the end come the last lines of each log (all of a failed
# one's) and a table of the stages, when each started and how long it took.
#
# A new stage is one line below: `stage NAME NEEDS COMMAND...`, in a build
# stream if it is a build.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tests/installer/wine_lib.sh
source tests/installer/wine_lib.sh

cores=$(nproc)
build_jobs=$((cores > 1 ? cores / 2 : 1))
logs=$PWD/build/ci-logs
export MORVANE_WINE_PREFIX=$PWD/build/wine-prefix
rm -rf "$logs"
mkdir -p "$logs"
run_start=$EPOCHSECONDS

# stage NAME NEEDS COMMAND...: runs COMMAND, its output in $logs/NAME.log,
# once the stages NEEDS (comma-separated, - for none) have passed, and skips
# it when one of them did not. Its result (passed, failed or skipped), start
# and wall time, in seconds, and its exact start go to $logs/NAME.result.
stage() {
  local name=$1 needs=$2 result=passed began exact took
  shift 2
  await "$needs" || result=skipped
  exact=$EPOCHREALTIME
  began=${exact%.*}
  if [[ $result == passed ]]; then
    "$@" >"$logs/$name.log" 2>&1 </dev/null || result=failed
  else
    echo "skipped: it needs $needs" >"$logs/$name.log"
  fi
  took=$((EPOCHSECONDS - began))
  echo "$result $((began - run_start)) $took $exact" >"$logs/$name.part"
  mv "$logs/$name.part" "$logs/$name.result"
  echo "== $name: $result ($took s)"
}

# await NEEDS: waits until the stages NEEDS have ended; fails unless all
# passed. A name that no stage line of this script has would be waited for
# forever: it fails at once.
await() {
  local need
  [[ $1 == - ]] && return 0
  for need in ${1//,/ }; do
    if ! grep -qE "^[[:space:]]*stage $need " "${BASH_SOURCE[0]}"; then
      echo "test.sh: no stage is named $need" >&2
      return 1
    fi
    while [[ ! -e $logs/$need.result ]]; do
      sleep 1
    done
    [[ $(cut -d' ' -f1 "$logs/$need.result") == passed ]] || return 1
  done
}

# The stages' commands. A stage runs its command as a condition, where bash
# does not stop at a failing command: these chain theirs with &&.

check_format() {
  git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format-14 --dry-run -Werror
}

# build PRESET: configures and builds with a build stream's share of the
# cores.
build() {
  cmake --preset "$1" && cmake --build --preset "$1" -j "$build_jobs"
}

tsan_tests() {
  local program
  for program in zip_reader_test zaunzip_test output_sink_test; do
    TSAN_OPTIONS=halt_on_error=1 "build/linux-tsan/tests/$program" --gtest_brief=1 || return 1
  done
}

# The fuzz targets start from their seeds alone; a finding stays in
# build/fuzz.
fuzz() {
  rm -rf build/fuzz && bash tests/fuzz/run_fuzzers.sh build/linux-fuzz 45 build/fuzz
}

# report: the end of each log (a failed stage's whole log) and the table,
# in the order the stages started; fails unless every stage passed.
report() {
  local names name result began took failures=0
  names=$(for f in "$logs"/*.result; do
    name=${f##*/}
    echo "$(cut -d' ' -f4 "$f") ${name%.result}"
  done | sort -n | cut -d' ' -f2)
  for name in $names; do
    read -r result _ <"$logs/$name.result"
    if [[ $result == passed ]]; then
      echo "---- $name: the end of $logs/$name.log"
      grep -v '(Skipped)$' "$logs/$name.log" | tail -n 6 || true
    else
      echo "---- $name: $result, $logs/$name.log"
      cat "$logs/$name.log"
    fi
  done
  echo
  printf '%-20s %-8s %6s %6s\n' stage result start time
  for name in $names; do
    read -r result began took _ <"$logs/$name.result"
    printf '%-20s %-8s %3d:%02d %3d:%02d\n' "$name" "$result" \
      $((began / 60)) $((began % 60)) $((took / 60)) $((took % 60))
    [[ $result == passed ]] || failures=$((failures + 1))
  done
  took=$((EPOCHSECONDS - run_start))
  printf '%-20s %-8s %6s %3d:%02d   on %d cores\n' total "" "" \
    $((took / 60)) $((took % 60)) "$cores"
  ((failures == 0))
}

stage setup - bash scripts/setup.sh --wine
# Nothing builds without the packages.
[[ $(cut -d' ' -f1 "$logs/setup.result") == passed ]] || {
  report
  exit 1
}
stage format - check_format
stage layers - python3 scripts/check_layers.py

# From here on side by side.
stage wine-prefix - wine_prefix_make "$MORVANE_WINE_PREFIX" &
# The build streams; the Windows builds first, as the Wine stages after them
# are the longest chain.
{
  stage mingw-x64 - build mingw-x64
  stage linux - build linux
  stage linux-shared - build linux-shared
  stage linux-tsan - build linux-tsan
} &
{
  stage mingw-x86 - build mingw-x86
  stage linux-asan - build linux-asan
  stage linux-fuzz - build linux-fuzz
  # clang checks the thread-safety annotations (-Wthread-safety -Werror):
  # the build is the check.
  stage linux-clang-threads - build linux-clang-threads
} &
stage linux-tests linux ctest --preset linux -j "$cores" &
stage consumer linux,linux-shared bash tests/consumer/run.sh build/linux build/linux-shared &
stage asan-tests linux-asan ctest --preset linux-asan -j "$cores" &
stage tsan-tests linux-tsan tsan_tests &
stage fuzz linux-fuzz fuzz &
stage windows-imports mingw-x64,mingw-x86 \
  python3 scripts/check_windows_imports.py build/mingw-x64 build/mingw-x86 &
# The Wine stages in turn in the run's prefix; each sets the display driver
# and the Windows version it needs.
{
  stage windows-tests mingw-x64,wine-prefix bash tests/run_windows_tests.sh build/mingw-x64
  stage prompts mingw-x64,wine-prefix bash tests/prompts/run_prompt_screens.sh build/mingw-x64
  stage installer-e2e mingw-x64,wine-prefix bash tests/installer/wine_e2e.sh build/mingw-x64
} &
wait
report
