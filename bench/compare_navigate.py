#!/usr/bin/env python3
"""Stepping through a log, timed against the tools a user would reach for.

usage: bench/compare_navigate.py BUILD_DIR [--size 2G] [--small-size 200M] [--runs 5]

BUILD_DIR is a build configured with -DMARVETTA_BUILD_BENCH=ON whose bin/
holds marvetta-tool, make_log and app_paint_bench. The logs are the search
benchmark's (/tmp/marvetta-search-bench-SIZE.log), made by make_log when
missing and kept. Warm cache; outputs go into a pipe.

- Find next: `marvetta-tool next` from the first line to the first line of
  the second in the middle of the log (its timestamps only rise), about
  half the file away, against `rg -m1` finding the same line; and back from
  the last line to it with --backward, against `tac | grep -m1`.
- Memory: the peak resident memory of an every-line search whose lines are
  all kept (--save), with what the line numbers take of it (8 bytes each).
- Painting: app_paint_bench, 60 rows of the small log with and without line
  numbers and marks.
"""
import argparse
import os
import statistics
import subprocess
import sys
import time


def timed_run(command, shell=False):
    """Runs `command` with its output piped and read; returns (seconds, stdout)."""
    start = time.perf_counter()
    process = subprocess.Popen(command, shell=shell, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL)
    out = process.stdout.read()
    process.wait()
    return time.perf_counter() - start, out


def compare(name, ours, theirs, runs, shell_theirs=False):
    our_times, their_times = [], []
    for _ in range(runs):
        seconds, our_out = timed_run(ours)
        our_times.append(seconds)
        seconds, their_out = timed_run(theirs, shell=shell_theirs)
        their_times.append(seconds)
    mine, other = statistics.median(our_times), statistics.median(their_times)
    print(f"  {name:<40} {mine:7.3f} s  reference {other:7.3f} s  {mine / other:5.2f} x  "
          f"(line {our_out.decode().strip()}; goal < 0.5 s: {'met' if mine < 0.5 else 'missed'})")


def middle_second(path):
    """The timestamp, to the second, of the first line after the middle byte."""
    with open(path, "rb") as f:
        f.seek(os.path.getsize(path) // 2)
        f.readline()
        return f.readline()[:19].decode()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build_dir")
    parser.add_argument("--size", default="2G")
    parser.add_argument("--small-size", default="200M")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()

    bin_dir = os.path.join(args.build_dir, "bin")
    tool = os.path.join(bin_dir, "marvetta-tool")
    big = f"/tmp/marvetta-search-bench-{args.size}.log"
    small = f"/tmp/marvetta-search-bench-{args.small_size}.log"
    for path, size in ((big, args.size), (small, args.small_size)):
        if not os.path.exists(path):
            subprocess.run([os.path.join(bin_dir, "make_log"), size, path], check=True)
    for path in (big, small):
        timed_run(["cat", path])  # warm the cache

    needle = middle_second(big)
    last = subprocess.run([tool, "count", big], capture_output=True, text=True,
                          check=True).stdout.strip()
    print(f"find next in {os.path.getsize(big) / 2**30:.2f} GiB, text \"{needle}\", "
          f"medians of {args.runs} runs:")
    compare("forward from line 1", [tool, "next", big, needle, "1"],
            ["rg", "-n", "-m1", "-F", needle, big], args.runs)
    compare(f"backward from line {last}", [tool, "next", big, needle, last, "--backward"],
            f"tac '{big}' | grep -m1 -F '{needle}'", args.runs, shell_theirs=True)

    found = int(subprocess.run([tool, "search", small, "", "--count"], capture_output=True,
                               text=True, check=True).stdout)
    peak = subprocess.run(["/usr/bin/time", "-f", "%M", tool, "search", small, "", "--save",
                           "/dev/null"], capture_output=True, text=True, check=True)
    peak_kib = int(peak.stderr.strip().splitlines()[-1])
    print(f"every-line search of {os.path.getsize(small) / 2**20:.0f} MiB, all {found} lines "
          f"kept: peak {peak_kib / 1024:.1f} MiB, of which line numbers "
          f"{found * 8 / 2**20:.1f} MiB (8 bytes each)")

    print("painting 60 rows (app_paint_bench, medians):")
    paint = subprocess.run([os.path.join(bin_dir, "app_paint_bench"), small, "ERROR", "101"],
                           capture_output=True, text=True)
    sys.stdout.write("".join(f"  {line}\n" for line in paint.stdout.splitlines()))
    return paint.returncode


if __name__ == "__main__":
    sys.exit(main())
