#!/usr/bin/env python3
"""Summarises a bench/run.sh results folder.

First the table of targets: one row per operation and archive with
zaunzip's median wall time, the fastest peer and its median, the ratio
(above 1: zaunzip is that many times faster), the target, and zaunzip's
peak memory. Then, per row, every tool's median wall time, best wall time
and mean CPU time (user + system), each with its ratio to zaunzip's, and
its peak memory. On a machine shared with other work every tool's times can
jump between two levels from run to run; the best time shows each tool's
undisturbed speed, CPU time stays meaningful where wall times stretch.

Targets, as ratios to the named peer (the fastest one where none is named):
  extract: deflated text 4x, the 512 MiB file 3x, stored text and 50,000
           small files 2x
  test:    deflated text 5x, the 512 MiB file, stored text and small
           files 3x
  encrypted text, classic and AES     extract and test at least 3x 7-Zip
  list                                at least 5x unzip
  other archives                      at least parity
  memory                              peak resident set at most 8 MiB per
                                      thread the commands may use
                                      (BENCH_THREADS) on the archives of few,
                                      large items; the archives of many
                                      entries hold their whole directory in
                                      memory
"""

import glob
import json
import os
import sys

TOOL = "zaunzip"
MEMORY_PER_THREAD_KIB = 8 * 1024
# (operation, archive): (target ratio, peer compared with, or None for the
# fastest).
TARGETS = {
    ("extract", "text-deflate"): (4.0, None),
    ("extract", "mixed"): (3.0, None),
    ("extract", "text-stored"): (2.0, None),
    ("extract", "small-50k"): (2.0, None),
    ("test", "text-deflate"): (5.0, None),
    ("test", "mixed"): (3.0, None),
    ("test", "text-stored"): (3.0, None),
    ("test", "small-50k"): (3.0, None),
    ("extract", "text-classic"): (3.0, "7-Zip"),
    ("test", "text-classic"): (3.0, "7-Zip"),
    ("extract", "text-aes256"): (3.0, "7-Zip"),
    ("test", "text-aes256"): (3.0, "7-Zip"),
}
LIST_TARGET = (5.0, "unzip")
DEFAULT_TARGET = (1.0, None)
# The archives whose memory shows the cost of an item's size.
LARGE_ITEM_ARCHIVES = ("text-deflate", "text-stored", "mixed", "text-classic",
                       "text-aes256")


def target_of(group):
    operation, archive = group.split("-", 1)
    if operation == "list":
        return LIST_TARGET
    return TARGETS.get((operation, archive), DEFAULT_TARGET)


def load_times(path):
    """{tool: (median wall seconds, mean CPU seconds, best wall seconds)}"""
    with open(path) as f:
        results = json.load(f)["results"]
    return {r["command"]: (r["median"], r["user"] + r["system"], r["min"])
            for r in results}


def load_peak(results, group, tool):
    try:
        with open(os.path.join(results, "%s-%s.rss" % (group, tool))) as f:
            return int(f.read().split()[-1])
    except (OSError, ValueError, IndexError):
        return None


def format_time(seconds):
    return "%.3f s" % seconds if seconds >= 0.1 else "%.1f ms" % (seconds * 1000)


def fastest_peer(times, which=0):
    peers = [(t[which], name) for name, t in times.items() if name != TOOL]
    return min(peers) if peers else (None, None)


def target_row(results, group, times):
    """The target table's row: zaunzip, the fastest peer, the verdict."""
    if TOOL not in times:
        return None
    ours = times[TOOL][0]
    best_time, best_name = fastest_peer(times)
    if best_name is None:
        return None
    target, named = target_of(group)
    compared = named if named in times else best_name
    ratio = times[compared][0] / ours
    verdict = "met" if ratio >= target else "MISSED"
    against = "" if compared == best_name else " (%.2fx %s)" % (ratio, compared)
    peak = load_peak(results, group, TOOL)
    return ("%-22s %10s  %-7s %10s %6.2fx %5.1fx  %-6s%s  %s" % (
        group, format_time(ours), best_name, format_time(best_time),
        best_time / ours, target, verdict, against,
        "%.1f MiB" % (peak / 1024) if peak else "?"))


def ratio_text(value, ours, tool):
    return "" if tool == TOOL or not ours else "%.2fx" % (value / ours)


def print_targets(results, groups):
    print("%-22s %10s  %-7s %10s %7s %6s  %s" % (
        "row", "zaunzip", "fastest", "median", "ratio", "target",
        "verdict  zaunzip peak RSS"))
    for group, times in groups:
        row = target_row(results, group, times)
        if row:
            print(row)


def print_details(results, groups):
    worst_peak = 0
    for group, times in groups:
        ours = times.get(TOOL, (None, None, None))
        print()
        print(group)
        print("  %-8s %10s %7s %10s %7s %10s %7s %10s" % (
            "tool", "wall", "ratio", "best", "ratio", "CPU", "ratio",
            "peak RSS"))
        for tool, (wall, cpu, best) in times.items():
            peak = load_peak(results, group, tool)
            peak_text = "%6.1f MiB" % (peak / 1024) if peak else "?"
            if tool == TOOL and peak and group.endswith(LARGE_ITEM_ARCHIVES):
                worst_peak = max(worst_peak, peak)
            print("  %-8s %10s %7s %10s %7s %10s %7s %10s" % (
                tool, format_time(wall), ratio_text(wall, ours[0], tool),
                format_time(best), ratio_text(best, ours[2], tool),
                format_time(cpu), ratio_text(cpu, ours[1], tool), peak_text))
    if worst_peak:
        threads = int(os.environ.get("BENCH_THREADS") or os.cpu_count() or 1)
        limit = MEMORY_PER_THREAD_KIB * threads
        print()
        print("zaunzip peak memory on archives of large items: %.1f MiB, "
              "%s (target at most 8 MiB for each of %d threads)" % (
            worst_peak / 1024, "met" if worst_peak <= limit else "MISSED",
            threads))


def main():
    results = sys.argv[1]
    groups = []
    for path in sorted(glob.glob(os.path.join(results, "*.json"))):
        group = os.path.basename(path)[:-len(".json")]
        groups.append((group, load_times(path)))
    print_targets(results, groups)
    print_details(results, groups)


if __name__ == "__main__":
    main()
