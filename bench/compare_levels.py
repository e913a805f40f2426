#!/usr/bin/env python3
"""The level scan's cost beside the count, on one generated log, warm cache.

usage: bench/compare_levels.py BUILD_DIR [--size 2G] [--file PATH] [--runs 7] [--keep]

BUILD_DIR is a build configured with -DMARVETTA_BUILD_BENCH=ON whose bin/
holds marvetta-tool and make_log. The log is made by make_log in /tmp
unless --file names an existing one (a generated one is removed at the end
unless --keep is given).

`marvetta-tool levels` counts the file and recognises every line's level
as the count reads it, so its time less that of `marvetta-tool count` is
what the levels cost. Prints
the medians, that extra cost as a share of the count (the goal: at most
0.5), and `rg -c -i -w error` on the same file beside them, with the
counts of both.
"""
import argparse
import os
import statistics
import subprocess
import sys
import time


def timed_run(command):
    """Runs `command` with its output piped; returns (seconds, stdout)."""
    start = time.perf_counter()
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    seconds = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit(f"{command[0]} failed with status {result.returncode}")
    return seconds, result.stdout


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build_dir")
    parser.add_argument("--size", default="2G")
    parser.add_argument("--file")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()

    bin_dir = os.path.join(args.build_dir, "bin")
    tool = os.path.join(bin_dir, "marvetta-tool")
    path = args.file or f"/tmp/marvetta-bench-{args.size}.log"
    generated = not os.path.exists(path)
    if generated:
        print(f"generating {path} ({args.size}) ...", flush=True)
        subprocess.run([os.path.join(bin_dir, "make_log"), args.size, path], check=True)
    try:
        subprocess.run(["cat", path], stdout=subprocess.DEVNULL, check=True)
        commands = {
            "count": [tool, "count", path],
            "levels": [tool, "levels", path],
            "rg -c -i -w error": ["rg", "-c", "-i", "-w", "error", path],
        }
        times = {name: [] for name in commands}
        outputs = {}
        # Alternated, so load from others falls on all alike.
        for _ in range(args.runs):
            for name, command in commands.items():
                seconds, out = timed_run(command)
                times[name].append(seconds)
                outputs[name] = out.decode()
        medians = {name: statistics.median(t) for name, t in times.items()}
        size_gib = os.path.getsize(path) / (1 << 30)
        print(f"file: {path}, {size_gib:.2f} GiB, {outputs['count'].strip()} lines")
        for name, seconds in medians.items():
            print(f"  {name:20s} {seconds:7.3f} s")
        extra = medians["levels"] - medians["count"]
        print(f"levels' extra cost: {extra:.3f} s = {extra / medians['count']:.2f}x the count "
              f"(goal: at most 0.50x)")
        print(f"levels against rg -c -i -w error: {medians['levels'] / medians['rg -c -i -w error']:.2f}x")
        error_line = next(l for l in outputs["levels"].splitlines() if l.startswith("error\t"))
        print(f"error lines: levels {error_line.split()[1]}, rg {outputs['rg -c -i -w error'].strip()}")
    finally:
        if generated and not args.keep:
            os.remove(path)


if __name__ == "__main__":
    main()
