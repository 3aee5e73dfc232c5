#!/usr/bin/env bash
# Sets up a fresh machine, builds everything and passes the tests:
#   - the layer check (scripts/check_layers.py),
#   - the Linux build (release) and its tests,
#   - the shared library build, and programs built against the installed
#     package of each build (CMake and pkg-config), its Debian package too,
#   - the whole test suite again under AddressSanitizer and UBSan,
#   - the tests of the threaded paths (morvane::zip and zaunzip, which test
#     on every core) under ThreadSanitizer,
#   - clang's check of the thread-safety annotations of the locks,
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
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh --wine

jobs=$(nproc)

echo "== layers: includes go one way, engine code includes no system header"
python3 scripts/check_layers.py

build() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$jobs"
}

echo "== linux"
build linux
ctest --preset linux -j "$jobs"

echo "== installed package, static and shared, and the Debian packages, used from outside the tree"
build linux-shared
bash tests/consumer/run.sh build/linux build/linux-shared

echo "== linux-asan"
build linux-asan
ctest --preset linux-asan -j "$jobs"

echo "== linux-tsan: the threaded paths under ThreadSanitizer"
build linux-tsan
for program in zip_reader_test zaunzip_test output_sink_test; do
  TSAN_OPTIONS=halt_on_error=1 "build/linux-tsan/tests/$program" --gtest_brief=1
done

echo "== linux-clang-threads: clang checks the thread-safety annotations (-Wthread-safety -Werror)"
build linux-clang-threads

echo "== linux-fuzz"
build linux-fuzz
bash tests/fuzz/run_fuzzers.sh build/linux-fuzz 45

echo "== mingw-x64"
build mingw-x64
echo "== mingw-x64 tests under Wine"
bash tests/run_windows_tests.sh build/mingw-x64
echo "== the built-in prompts on a virtual screen under Wine"
bash tests/prompts/run_prompt_screens.sh build/mingw-x64
echo "== mingw-x86"
build mingw-x86
echo "== Windows imports: the shipped programs load on XP and Server 2003 (x64 too)"
python3 scripts/check_windows_imports.py build/mingw-x64 build/mingw-x86

if [[ -f tests/installer/wine_e2e.sh ]]; then
  echo "== installer under Wine"
  bash tests/installer/wine_e2e.sh build/mingw-x64
fi
