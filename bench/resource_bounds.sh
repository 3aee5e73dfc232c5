#!/usr/bin/env bash
# Measures what hostile sizes cost zaunzip: time and peak memory (GNU time)
# for
#   - directories of 250,000 to 1,000,000 stored empty items (list, test),
#   - one item nested DEPTH folders deep (extract),
#   - masks with many "*" against long names that they never match (list),
# each at growing sizes, so that a cost growing faster than the input shows
# in the ratios. The archives are written by make_resource_archives.py into
# a scratch folder and removed at the end; nothing is checked in.
#
#   bash bench/resource_bounds.sh [ZAUNZIP]
#
# ZAUNZIP defaults to the linux preset's build. Every run is cut off after
# LIMIT seconds (default 300). Exit 1 is expected where the system refuses
# the deep path (the item fails) and where the mask matches no name.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
zaunzip=${1:-$root/build/linux/tools/zaunzip/zaunzip}
limit=${LIMIT:-300}
make=$root/bench/make_resource_archives.py
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# measure LABEL COMMAND...: one line with wall and CPU seconds, peak memory
# and the exit status (the tool's own, or 124 when cut off).
measure() {
  local label=$1
  shift
  local status=0
  /usr/bin/time -v -o "$work/time" timeout "$limit" "$@" >/dev/null 2>"$work/err" ||
    status=$?
  awk -v label="$label" -v status="$status" -F': ' '
    /Elapsed \(wall clock\)/ { n = split($2, t, ":"); wall = 0
                               for (i = 1; i <= n; i++) wall = wall * 60 + t[i] }
    /User time/ { user = $2 }
    /System time/ { sys = $2 }
    /Maximum resident set size/ { rss = $2 }
    END { printf "%-34s %9.2f s wall %8.2f s cpu %9.1f MiB  exit %d\n",
                 label, wall, user + sys, rss / 1024, status }' "$work/time"
}

echo "== directories of stored empty items"
for count in 250000 500000 1000000; do
  python3 "$make" entries "$count" "$work/entries.zip"
  stat -c %s "$work/entries.zip" |
    awk -v label="$count items" '{ printf "%-34s %9.1f MiB archive\n", label, $1 / 1048576 }'
  measure "list $count" "$zaunzip" list "$work/entries.zip"
  measure "test $count" "$zaunzip" test -q "$work/entries.zip"
done
rm -f "$work/entries.zip"

echo "== one item nested DEPTH folders deep (extract)"
for depth in 1000 4000 16000 32700; do
  python3 "$make" nested "$depth" "$work/nested.zip"
  rm -rf "$work/out"
  measure "extract depth $depth" "$zaunzip" extract "$work/nested.zip" -d "$work/out"
done
rm -rf "$work/out" "$work/nested.zip"

echo "== 100 names of LENGTH bytes against a mask of 24 stars (list)"
mask="*$(printf 'a*%.0s' {1..23})b"
for length in 8000 16000 32000 64000; do
  python3 "$make" long-names 100 "$length" "$work/names.zip"
  measure "list length $length" "$zaunzip" list "$work/names.zip" "$mask"
done
