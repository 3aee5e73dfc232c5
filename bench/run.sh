#!/usr/bin/env bash
# Times zaunzip against unzip, 7-Zip, bsdtar and Python's zipfile on a
# deterministic corpus, side by side with hyperfine, and measures peak memory
# and the directory's memory per entry.
#
#   bash bench/run.sh                  full scale (~2.3 GiB of archives)
#   BENCH_SCALE=0.1 bash bench/run.sh  a quick check
#
# Environment:
#   BENCH_DIR    corpus and results (default /tmp/morvane-bench)
#   BENCH_OUT    extraction folder, cleared before every run (default: on
#                tmpfs /dev/shm when it has room, else under BENCH_DIR)
#   BENCH_SCALE  scales sizes and counts (default 1)
#   BENCH_RUNS   timed runs per command (default 5)
#   BENCH_CPUS   the processors every command is pinned to (taskset -c), e.g.
#                "2,3" for a machine of two cores; default: all of them.
#                zaunzip runs with its default thread count either way
#   ZAUNZIP      the binary to time (default: built from the linux preset)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bench_dir=${BENCH_DIR:-/tmp/morvane-bench}
scale=${BENCH_SCALE:-1}
runs=${BENCH_RUNS:-5}
corpus=$bench_dir/corpus
results=$bench_dir/results
mkdir -p "$corpus" "$results"

install_missing() {
  local missing=()
  command -v hyperfine >/dev/null || missing+=(hyperfine)
  [[ -x /usr/bin/time ]] || missing+=(time)
  ((${#missing[@]})) || return 0
  local sudo=()
  ((EUID == 0)) || sudo=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq \
    --no-install-recommends "${missing[@]}"
}

build_zaunzip() {
  if [[ -n "${ZAUNZIP:-}" ]]; then
    zaunzip=$ZAUNZIP
    return
  fi
  (cd "$root" && cmake --preset linux >/dev/null &&
    cmake --build --preset linux --target zaunzip -j2 >/dev/null)
  zaunzip=$root/build/linux/tools/zaunzip/zaunzip
}

pick_output_folder() {
  if [[ -n "${BENCH_OUT:-}" ]]; then
    out=$BENCH_OUT
    return
  fi
  # The largest extraction (text or mixed) plus headroom, in KiB.
  local need_kib
  need_kib=$(awk -v s="$scale" 'BEGIN { printf "%d", 1.5 * 512 * 1024 * s + 65536 }')
  local free_kib
  free_kib=$(df -Pk /dev/shm 2>/dev/null | awk 'NR == 2 { print $4 }')
  if [[ -n "$free_kib" ]] && ((free_kib > need_kib)); then
    out=/dev/shm/morvane-bench-out
  else
    out=$bench_dir/out
  fi
}

seven=$(command -v 7zz || command -v 7z)

# Every command starts with $pin: pinned to BENCH_CPUS when they are given.
pin=""
[[ -n "${BENCH_CPUS:-}" ]] && pin="taskset -c $BENCH_CPUS "
# The processors the commands may use, for the memory budget per thread.
export BENCH_THREADS
BENCH_THREADS=$(${pin}nproc)

# time_group NAME PREPARE CMD...: one hyperfine comparison, zaunzip first.
# PREPARE is a shell script run before every run.
time_group() {
  local name=$1 prepare=$2
  shift 2
  local args=(--warmup 1 --runs "$runs" -N --style basic
              --export-json "$results/$name.json")
  [[ -n "$prepare" ]] && args+=(--prepare "sh -c '$prepare'")
  echo
  echo "=== $name"
  hyperfine "${args[@]}" "$@"
}

# peak_memory NAME PREPARE CMD...: maximum resident set size in KiB.
peak_memory() {
  local name=$1 prepare=$2
  shift 2
  [[ -n "$prepare" ]] && sh -c "$prepare"
  /usr/bin/time -f "%M" -o "$results/$name.rss" "$@" >/dev/null 2>&1 || true
}

# The password of the encrypted archives, as make_corpus.py sets it.
password=bench-secret
# Each tool's password option, set by use_password for an encrypted archive.
zaunzip_pass="" unzip_pass="" seven_pass="" bsdtar_pass=""

# use_password SCHEME: "" for a plain archive, else classic or aes256.
use_password() {
  zaunzip_pass="" unzip_pass="" seven_pass="" bsdtar_pass=""
  [[ -z $1 ]] && return
  zaunzip_pass=" -p $password" unzip_pass=" -P $password"
  seven_pass=" -p$password" bsdtar_pass=" --passphrase $password"
}

# can_decrypt TOOL SCHEME: unzip knows no AES, and Python's command line
# takes no password.
can_decrypt() {
  case $1:$2 in
    *:) return 0 ;;
    python:*) return 1 ;;
    unzip:aes*) return 1 ;;
  esac
}

extract_commands() {
  local archive=$1
  printf '%s\n' \
    "-n zaunzip" "$pin$zaunzip extract $archive -d $out$zaunzip_pass" \
    "-n unzip" "${pin}unzip -qq -o$unzip_pass $archive -d $out" \
    "-n 7-Zip" "$pin$seven x -y -bso0 -bsp0$seven_pass -o$out $archive" \
    "-n bsdtar" "${pin}bsdtar$bsdtar_pass -xf $archive -C $out" \
    "-n python" "${pin}python3 -m zipfile -e $archive $out"
}

test_commands() {
  local archive=$1
  printf '%s\n' \
    "-n zaunzip" "$pin$zaunzip test $archive$zaunzip_pass" \
    "-n unzip" "${pin}unzip -tqq$unzip_pass $archive" \
    "-n 7-Zip" "$pin$seven t -bso0 -bsp0$seven_pass $archive" \
    "-n bsdtar" "${pin}bsdtar$bsdtar_pass -xOf $archive" \
    "-n python" "${pin}python3 -m zipfile -t $archive"
}

list_commands() {
  local archive=$1
  printf '%s\n' \
    "-n zaunzip" "$pin$zaunzip list $archive" \
    "-n unzip" "${pin}unzip -l $archive" \
    "-n 7-Zip" "$pin$seven l $archive"
}

# run_operation OPERATION ARCHIVE [encrypted]: times the operation's command
# list and measures each command's peak memory.
run_operation() {
  local operation=$1 base=$2 encrypted=${3:-}
  local archive=$corpus/$base.zip prepare=""
  # A fresh, empty folder: bsdtar will not create it.
  [[ $operation == extract ]] && prepare="rm -rf $out && mkdir -p $out"
  local lines=() hyper=()
  use_password "$encrypted"
  mapfile -t lines < <("${operation}_commands" "$archive")
  for ((i = 0; i < ${#lines[@]}; i += 2)); do
    can_decrypt "${lines[i]#-n }" "$encrypted" || continue
    hyper+=(-n "${lines[i]#-n }" "${lines[i + 1]}")
    # Word splitting is wanted: the commands hold no quoted arguments.
    # shellcheck disable=SC2086
    peak_memory "$operation-$base-${lines[i]#-n }" "$prepare" ${lines[i + 1]}
  done
  time_group "$operation-$base" "$prepare" "${hyper[@]}"
}

install_missing
build_zaunzip
pick_output_folder
echo "zaunzip: $zaunzip"
echo "corpus:  $corpus (scale $scale)   extraction folder: $out"
echo "processors: ${BENCH_CPUS:-all} ($BENCH_THREADS)   load: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 "$root/bench/make_corpus.py" --out "$corpus" --scale "$scale"
rm -f "$results"/*.json "$results"/*.rss

for base in text-deflate text-stored mixed small-50k zip64-70k; do
  run_operation extract "$base"
  run_operation test "$base"
done
for scheme in classic aes256; do
  run_operation extract "text-$scheme" "$scheme"
  run_operation test "text-$scheme" "$scheme"
done
for base in list-200k zip64-70k small-50k; do
  run_operation list "$base"
done
rm -rf "$out"

echo
python3 "$root/bench/summarize.py" "$results"
echo
python3 "$root/bench/dir_memory.py" --zaunzip "$zaunzip" --dir "$bench_dir"
