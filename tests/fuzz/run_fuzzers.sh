#!/usr/bin/env bash
# Runs each libFuzzer target below for a while from its seeds, as many at
# once as there are cores, and fails on any finding: its log and the input
# that crashed are shown, and the input is kept in the output folder.
#
#   bash tests/fuzz/run_fuzzers.sh [-j JOBS] BUILD_DIR SECONDS [OUTPUT_FOLDER]
#
# BUILD_DIR is a linux-fuzz build (build/linux-fuzz). SECONDS is each
# target's time. JOBS is how many targets run at once (default: the cores
# this process may use). OUTPUT_FOLDER keeps the grown corpora and any
# crashing input (default: a fresh temporary folder).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
parallel=$(nproc)
if [[ ${1:-} == -j ]]; then
  parallel=${2:?jobs}
  shift 2
fi
build=${1:?build folder}
seconds=${2:?seconds per target}
out=${3:-$(mktemp -d)}

# run_target NAME SEED_FOLDER...: one run of build/tests/fuzz/NAME; its exit
# status goes to its folder's "status".
run_target() {
  local name=$1
  shift
  local corpus=$out/$name/corpus artifacts=$out/$name/artifacts status=0
  "$build/tests/fuzz/$name" -max_total_time="$seconds" -timeout=20 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" "$@" \
    >"$out/$name/log" 2>&1 || status=$?
  echo "$status" >"$out/$name/status"
}

# fuzz NAME SEED_FOLDER...: starts NAME's run once fewer than JOBS run.
targets=()
fuzz() {
  local name=$1
  mkdir -p "$out/$name/corpus" "$out/$name/artifacts"
  while (($(jobs -rp | wc -l) >= parallel)); do
    wait -n || true
  done
  echo "== $name: ${seconds}s from ${*:2}"
  targets+=("$name")
  run_target "$@" &
}

# report NAME: its number of runs; on a finding, the end of its log and each
# input it kept.
report() {
  local name=$1 input
  if [[ $(<"$out/$name/status") == 0 ]]; then
    echo "$name: $(grep -E '^stat::number_of_executed_units' "$out/$name/log" || true)"
    return 0
  fi
  tail -n 40 "$out/$name/log"
  for input in "$out/$name/artifacts"/*; do
    [[ -f $input ]] || continue
    echo "$name: input $input:"
    od -A x -t x1z -v "$input" | head -n 32
  done
  echo "$name: finding kept in $out/$name/artifacts" >&2
  return 1
}

inflate_seeds=$out/seeds/inflate
python3 "$root/tests/fuzz/make_inflate_seeds.py" "$inflate_seeds"
method_seeds=$out/seeds/methods
python3 "$root/tests/fuzz/make_method_seeds.py" "$method_seeds"

# Mask, a zero byte, name: the selection rules' own cases, the glob masks'
# classes, and a long name under many stars.
mask_seeds=$out/seeds/mask
mkdir -p "$mask_seeds"
printf '*.*\0README' >"$mask_seeds/any_file"
printf 'a**\0a' >"$mask_seeds/double_star"
printf '*.dll\0bin\\fbclient.dll' >"$mask_seeds/through_folders"
printf 'README.TXT\0readme.txt' >"$mask_seeds/case"
printf '*a*a*a*a*a*a*a*a*b\0%s' "$(printf 'a%.0s' {1..300})" >"$mask_seeds/stars"
printf '[a-c]*.[!l]*\0B.txt' >"$mask_seeds/classes"
printf '[[]x[]]\0[x]' >"$mask_seeds/brackets"

# Settings byte, then a name: KOI8-R made on Unix, Shift-JIS whose second
# byte is a backslash under CP932, UTF-8 without its flag, an OEM name.
name_seeds=$out/seeds/name
mkdir -p "$name_seeds"
printf '\x04\xf0\xf2\xe9\xf7\xe5\xf4.txt' >"$name_seeds/koi8r_unix"
printf '\x08\x95\x5c\x8e\xa6.txt' >"$name_seeds/cp932"
printf '\x04\xd0\x9f\xd1\x80\xed\xb2\x80' >"$name_seeds/utf8_surrogate"
printf '\x01box-\xce-\x82.txt' >"$name_seeds/oem"

fixtures=$root/tests/fixtures

# The targets, one line each.
fuzz open_archive_fuzzer "$fixtures/directory" "$fixtures/ambiguous"
fuzz inflate_differential_fuzzer "$inflate_seeds"
for method in bzip2 lzma xz zstd; do
  fuzz "${method}_differential_fuzzer" "$method_seeds/$method"
done
fuzz password_fuzzer "$fixtures/encryption"
fuzz extract_fuzzer "$fixtures/extraction" "$fixtures/directory" "$fixtures/ambiguous"
fuzz stream_fuzzer "$fixtures/stream" "$fixtures/extraction" "$fixtures/directory" "$fixtures/ambiguous"
fuzz entry_stream_fuzzer "$fixtures/extraction" "$fixtures/encryption" "$fixtures/directory" \
  "$fixtures/ambiguous"
fuzz mask_fuzzer "$mask_seeds"
fuzz name_fuzzer "$name_seeds"

wait
findings=0
for name in "${targets[@]}"; do
  report "$name" || findings=$((findings + 1))
done
echo "fuzz: $((${#targets[@]} - findings)) passed, $findings failed"
((findings == 0))
