#!/usr/bin/env python3
"""Many logs in one window, against marvetta-tool counting them one by one.

usage: bench/compare_tabs.py BUILD_DIR [--logs 20] [--size 100M] [--runs 3]

BUILD_DIR is a build configured with -DMARVETTA_BUILD_BENCH=ON whose bin/
holds app_tabs_bench, marvetta-tool and make_log. The logs are made by
make_log (each of a size of its own near --size, so no two are the same
file) in a folder of their own, removed at the end.

Prints, as medians over the runs:
- the window opening every log from its command line: the seconds until
  the first tab shows rows, and until every count is done, against the sum
  of `marvetta-tool count` over the logs, run one after the other;
- the memory an idle tab of a small log adds, over 50 tabs, and the time a
  switch of tabs takes to repaint;
- the processor time of 20 followed, unchanging logs, as a share of a core.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def figures(command):
    out = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         text=True, check=True).stdout
    return {line.split()[0]: float(line.split()[1]) for line in out.splitlines() if line}


def bytes_of(size):
    """"100M" as a number of bytes (K, M, G: powers of 1024)."""
    units = {"K": 1 << 10, "M": 1 << 20, "G": 1 << 30}
    if size[-1:].upper() in units:
        return int(size[:-1]) * units[size[-1].upper()]
    return int(size)


def make(make_log, folder, name, size):
    path = os.path.join(folder, name)
    subprocess.run([make_log, str(size), path], check=True, stdout=subprocess.DEVNULL)
    return path


def tool_counts(tool, logs):
    start = time.perf_counter()
    for log in logs:
        result = subprocess.run([tool, "count", log], stdout=subprocess.PIPE, check=True)
        assert result.stdout.strip()
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--logs", type=int, default=20)
    parser.add_argument("--size", default="100M")
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    bin_dir = os.path.join(args.build, "bin")
    bench = os.path.join(bin_dir, "app_tabs_bench")
    tool = os.path.join(bin_dir, "marvetta-tool")
    make_log = os.path.join(bin_dir, "make_log")
    folder = tempfile.mkdtemp(prefix="compare_tabs.")
    try:
        size = bytes_of(args.size)
        logs = [make(make_log, folder, f"app{i}.log", size + i * 4096) for i in range(args.logs)]
        small = [make(make_log, folder, f"small{i}.log", (64 + i) << 10) for i in range(50)]

        opened, tools = [], []
        for _ in range(args.runs):
            subprocess.run(["cat", *logs], stdout=subprocess.DEVNULL)  # warm the cache alike
            opened.append(figures([bench, "open", *logs]))
            tools.append(tool_counts(tool, logs))
        first = statistics.median(f["first-rows"] for f in opened)
        counts = statistics.median(f["all-counts"] for f in opened)
        tool = statistics.median(tools)
        print(f"{args.logs} logs of {args.size}: first tab's rows {first * 1000:.0f} ms "
              f"(goal 100 ms)")
        print(f"  all counts {counts:.3f} s, marvetta-tool count one by one {tool:.3f} s: "
              f"ratio {counts / tool:.2f} (goal 1.2)")

        memory = figures([bench, "memory", *small])
        print(f"50 small logs: {memory['per-tab-kib']:.0f} KiB a tab, "
              f"{memory['after-kib'] / 1024:.0f} MiB in all (goals 2048 KiB, 150 MiB); "
              f"a switch repaints in {memory['switch-median-ms']:.2f} ms "
              f"(worst {memory['switch-max-ms']:.2f} ms; goal 16 ms)")
        idle = figures([bench, "idle", *small[:20]])
        print(f"20 followed logs, idle: {idle['cpu-percent']:.2f}% of a core (goal 1%)")
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    sys.exit(main())
