#!/usr/bin/env python3
"""The window's own load and searches against marvetta-tool doing the same work.

usage: bench/compare_window.py BUILD_DIR [--size 2G] [--runs 7] [TEXT ...]

BUILD_DIR is a build configured with -DMARVETTA_BUILD_BENCH=ON whose bin/
holds app_work_bench, marvetta-tool and make_log. The log is made by
make_log (deterministic) in a folder of its own, removed at the end.

Each run opens the log in the window off screen (app_work_bench) and
searches it for each TEXT (default: "error", "timeout", "INFO"), with the
window's defaults: case-insensitive, Default encoding. Then the tool does
the same work: `count` for the load; for each search, `search TEXT
--line-numbers` printing into a pipe, since the window keeps each line found
with its line number. The window and the tool alternate, so load from
elsewhere falls on both alike. Prints the medians, and the median of the
ratios window / tool taken run by run.

The log has a folder of its own, as logs do (/var/log/app/): the window
watches the log's folder for rotation, and the kernel pays for a new watch
in proportion to the folder's cached entries, which in a /tmp that has
seen millions of short-lived files is tens of milliseconds.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

DEFAULT_TEXTS = ["error", "timeout", "INFO"]
GOAL = 1.1  # the most window / tool may be


def timed_run(command):
    """Runs `command` with its output piped and read; returns the seconds."""
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    while process.stdout.read(1 << 20):
        pass
    if process.wait() not in (0, 1):  # 1: nothing found
        sys.exit(f"{' '.join(command)} failed")
    return time.perf_counter() - start


def window_run(bench, log, texts):
    """The window's figures: {"load": S, "search TEXT": S}."""
    result = subprocess.run([bench, log, *texts], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True, check=True)
    figures = {}
    for line in result.stdout.splitlines():
        # "rows S", "load S", "search TEXT S", "kept TEXT S"
        words = line.split()
        figures[" ".join(words[:-1])] = float(words[-1])
    return figures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build_dir")
    parser.add_argument("--size", default="2G")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("texts", nargs="*", default=DEFAULT_TEXTS)
    args = parser.parse_args()

    bin_dir = os.path.join(args.build_dir, "bin")
    tool = os.path.join(bin_dir, "marvetta-tool")
    bench = os.path.join(bin_dir, "app_work_bench")
    folder = tempfile.mkdtemp(prefix="marvetta-window-bench-")
    log = os.path.join(folder, "app.log")
    try:
        print(f"generating {log} ({args.size}) ...", flush=True)
        subprocess.run([os.path.join(bin_dir, "make_log"), args.size, log], check=True)
        timed_run(["cat", log])  # warm the cache

        # (label, the window's figure, the tool's command)
        cases = [("load", "load", [tool, "count", log])]
        cases += [(f'search "{text}"', f"search {text}",
                   [tool, "search", log, text, "--line-numbers"]) for text in args.texts]
        window_times = {label: [] for label, _, _ in cases}
        tool_times = {label: [] for label, _, _ in cases}
        for _ in range(args.runs):
            figures = window_run(bench, log, args.texts)
            for label, figure, command in cases:
                window_times[label].append(figures[figure])
                tool_times[label].append(timed_run(command))

        print(f"log: {os.path.getsize(log) / 2**30:.2f} GiB; medians of {args.runs} runs, "
              f"warm cache; ratio: the median of window / tool run by run")
        for label, _, command in cases:
            ratios = [w / t for w, t in zip(window_times[label], tool_times[label])]
            ratio = statistics.median(ratios)
            tool_words = " ".join(os.path.basename(word) if word in (tool, log) else word
                                  for word in command)
            print(f"  {label:<18} window {statistics.median(window_times[label]):7.3f} s  "
                  f"{tool_words:<52} {statistics.median(tool_times[label]):7.3f} s  "
                  f"{ratio:5.2f} x ({min(ratios):.2f}-{max(ratios):.2f})  "
                  f"(goal <= {GOAL}: {'met' if ratio <= GOAL else 'MISSED'})")
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
