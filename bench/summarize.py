#!/usr/bin/env python3
"""Summarises a bench/run.sh results folder: the median time of every tool,
its ratio to zaunzip's (above 1: zaunzip is that many times faster), the
peak memory, and whether zaunzip meets its targets:

  extract, test  at least as fast as the fastest peer
  list           at least twice as fast as the fastest peer
  memory         peak resident set under 8 MiB
"""

import glob
import json
import os
import sys

TOOL = "zaunzip"
MEMORY_LIMIT_KIB = 8 * 1024
SPEED_TARGET = {"extract": 1.0, "test": 1.0, "list": 2.0}


def load_medians(path):
    with open(path) as f:
        results = json.load(f)["results"]
    return {r["command"]: r["median"] for r in results}


def load_peak(results, group, tool):
    try:
        with open(os.path.join(results, "%s-%s.rss" % (group, tool))) as f:
            return int(f.read().split()[-1])
    except (OSError, ValueError, IndexError):
        return None


def format_time(seconds):
    return "%.3f s" % seconds if seconds >= 0.1 else "%.1f ms" % (seconds * 1000)


def speed_verdict(operation, medians):
    peers = [t for name, t in medians.items() if name != TOOL]
    if TOOL not in medians or not peers:
        return "n/a"
    ratio = min(peers) / medians[TOOL]
    met = ratio >= SPEED_TARGET[operation]
    return "%s (%.2fx the fastest peer, target %.0fx)" % (
        "met" if met else "MISSED", ratio, SPEED_TARGET[operation])


def main():
    results = sys.argv[1]
    worst_peak = 0
    for path in sorted(glob.glob(os.path.join(results, "*.json"))):
        group = os.path.basename(path)[:-len(".json")]
        operation = group.split("-", 1)[0]
        medians = load_medians(path)
        print("%s: %s" % (group, speed_verdict(operation, medians)))
        ours = medians.get(TOOL)
        for tool, median in medians.items():
            ratio = "" if tool == TOOL or not ours else "%6.2fx" % (median / ours)
            peak = load_peak(results, group, tool)
            peak_text = "%8.1f MiB" % (peak / 1024) if peak else "           ?"
            if tool == TOOL and peak:
                worst_peak = max(worst_peak, peak)
            print("  %-8s %12s %8s %s" % (tool, format_time(median), ratio,
                                          peak_text))
    if worst_peak:
        print("zaunzip peak memory: %.1f MiB, %s (target under 8 MiB)" % (
            worst_peak / 1024,
            "met" if worst_peak < MEMORY_LIMIT_KIB else "MISSED"))


if __name__ == "__main__":
    main()
