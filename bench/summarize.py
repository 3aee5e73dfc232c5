#!/usr/bin/env python3
"""Summarises a bench/run.sh results folder: the median wall time of every
tool, its ratio to zaunzip's (above 1: zaunzip is that many times faster),
the best wall time with its ratio, the mean CPU time (user + system) with
its ratio, the peak memory, and whether zaunzip meets its targets. On a
machine shared with other work every tool's times can jump between two
levels from run to run; the best time shows each tool's undisturbed speed,
CPU time stays meaningful where wall times stretch. Verdicts are given on
the median wall time and on CPU time. Targets:

  extract, test  at least as fast as the fastest peer
  list           at least twice as fast as the fastest peer
  memory         peak resident set under 8 MiB, whatever an item's size:
                 checked on the archives of few, large items; the archives
                 of many entries hold their whole directory in memory
"""

import glob
import json
import os
import sys

TOOL = "zaunzip"
MEMORY_LIMIT_KIB = 8 * 1024
SPEED_TARGET = {"extract": 1.0, "test": 1.0, "list": 2.0}
# The archives whose memory shows the cost of an item's size.
LARGE_ITEM_ARCHIVES = ("text-deflate", "text-stored", "mixed")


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


def speed_verdict(operation, times, which):
    peers = [t[which] for name, t in times.items() if name != TOOL]
    if TOOL not in times or not peers:
        return "n/a"
    ratio = min(peers) / times[TOOL][which]
    met = ratio >= SPEED_TARGET[operation]
    return "%s (%.2fx the fastest peer)" % ("met" if met else "MISSED", ratio)


def ratio_text(value, ours, tool):
    return "" if tool == TOOL or not ours else "%.2fx" % (value / ours)


def main():
    results = sys.argv[1]
    worst_peak = 0
    for path in sorted(glob.glob(os.path.join(results, "*.json"))):
        group = os.path.basename(path)[:-len(".json")]
        operation = group.split("-", 1)[0]
        times = load_times(path)
        print("%s: target %.0fx; wall %s; CPU %s" % (
            group, SPEED_TARGET[operation],
            speed_verdict(operation, times, 0),
            speed_verdict(operation, times, 1)))
        ours = times.get(TOOL, (None, None, None))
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
        print("zaunzip peak memory on archives of large items: %.1f MiB, "
              "%s (target under 8 MiB)" % (
            worst_peak / 1024,
            "met" if worst_peak < MEMORY_LIMIT_KIB else "MISSED"))


if __name__ == "__main__":
    main()
