#!/usr/bin/env python3
"""UTF-16 logs and long lines, side by side with their UTF-8 twins, warm cache.

usage: bench/compare_utf16.py BUILD_DIR [--size 200M] [--runs 7] [--keep]

BUILD_DIR is a build configured with -DMARVETTA_BUILD_BENCH=ON whose bin/
holds marvetta-tool, make_log, bench_browse and app_details_bench. The
UTF-8 log is made by make_log (deterministic; /tmp/marvetta-search-bench-
SIZE.log is taken when the search benchmark left one), its UTF-16 LE twin
with the mark is made from it (or taken from the search benchmark too), and a file whose second line is 10 MiB long
is made from its first bytes. The files made here are removed at the end
unless --keep is given.

Prints medians and ratios:
  - opening the UTF-16 log against opening its UTF-8 twin (count, index and
    the first 1000 rows: `marvetta-tool rows FILE 0 999`), alternated, the
    two outputs compared (they must be the same rows);
  - 60 rows at the end of the UTF-16 log against 60 at the start;
  - the window's "Line Details" pane moving onto a 10 MiB line, against
    `wc -m` counting the characters of that file.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys

from compare_search import timed_run, to_utf16le_with_mark

LONG_LINE_BYTES = 10 << 20


def make_long_line_file(source, target):
    """A short first line, then LONG_LINE_BYTES of the log as one line."""
    with open(source, "rb") as src:
        text = src.read(LONG_LINE_BYTES + 4)
    body = text.replace(b"\n", b" ")[:LONG_LINE_BYTES]
    body = body.decode("utf-8", errors="ignore").encode("utf-8")  # no cut character
    with open(target, "wb") as dst:
        dst.write(b"a short first line\n" + body + b"\n")


def bench_medians(bin_dir, path, runs, pattern):
    env = dict(os.environ, MARVETTA_BENCH_LOG=path)
    result = subprocess.run(
        [os.path.join(bin_dir, "bench_browse"), "--benchmark_format=json",
         f"--benchmark_filter={pattern}", f"--benchmark_repetitions={runs}",
         "--benchmark_report_aggregates_only=true"],
        env=env, check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    medians = {}
    for entry in json.loads(result.stdout)["benchmarks"]:
        if entry.get("aggregate_name") == "median":
            scale = {"ms": 1e-3, "us": 1e-6, "ns": 1e-9}[entry["time_unit"]]
            medians[entry["run_name"].split("/")[0]] = entry["real_time"] * scale
    return medians


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build_dir")
    parser.add_argument("--size", default="200M")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()

    bin_dir = os.path.join(args.build_dir, "bin")
    tool = os.path.join(bin_dir, "marvetta-tool")
    utf8 = f"/tmp/marvetta-search-bench-{args.size}.log"
    made = []
    if not os.path.exists(utf8):
        utf8 = f"/tmp/marvetta-bench-{args.size}.log"
        if not os.path.exists(utf8):
            print(f"generating {utf8} ({args.size}) ...", flush=True)
            subprocess.run([os.path.join(bin_dir, "make_log"), args.size, utf8], check=True)
            made.append(utf8)
    # The search benchmark's twin is the same file when it kept one.
    utf16 = utf8[:-len(".log")] + "-utf16le.log"
    if not os.path.exists(utf16):
        to_utf16le_with_mark(utf8, utf16)
        made.append(utf16)
    long_line = "/tmp/marvetta-bench-long-line.log"
    if not os.path.exists(long_line):
        make_long_line_file(utf8, long_line)
        made.append(long_line)

    try:
        for path in (utf8, utf16, long_line):
            subprocess.run(["cat", path], stdout=subprocess.DEVNULL, check=True)
        size8, size16 = os.path.getsize(utf8), os.path.getsize(utf16)  # before any removal
        open8, open16 = [], []
        rows8 = rows16 = None
        for _ in range(args.runs):
            seconds, rows8 = timed_run([tool, "rows", utf8, "0", "999"])
            open8.append(seconds)
            seconds, rows16 = timed_run([tool, "rows", utf16, "0", "999"])
            open16.append(seconds)
        _, lines8 = timed_run([tool, "count", utf8])
        _, lines16 = timed_run([tool, "count", utf16])

        medians = bench_medians(bin_dir, utf16, args.runs, "BM_RowsAt")

        wc_times, pane_times = [], []
        for _ in range(3):
            seconds, _ = timed_run(["wc", "-m", long_line])
            wc_times.append(seconds)
            pane = subprocess.run(
                [os.path.join(bin_dir, "app_details_bench"), long_line, str(args.runs)],
                check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            pane_times.append(float(pane.stdout.strip()) / 1e3)
    finally:
        if not args.keep:
            for path in made:
                os.remove(path)

    o8, o16 = statistics.median(open8), statistics.median(open16)
    start_rows, end_rows = medians["BM_RowsAtStart"], medians["BM_RowsAtEnd"]
    wc, pane = statistics.median(wc_times), statistics.median(pane_times)
    print(f"UTF-8 log {size8 / 2**20:.0f} MiB, its UTF-16 LE twin "
          f"{size16 / 2**20:.0f} MiB; {int(lines16):,} lines; "
          f"medians of {args.runs} runs, warm cache")
    print(f"  open UTF-8 (rows 0-999)        {o8:8.3f} s")
    print(f"  open UTF-16 LE (rows 0-999)    {o16:8.3f} s   {o16 / o8:5.2f} x UTF-8   (goal <= 1.20)")
    print(f"  60 rows at the start, UTF-16   {start_rows * 1e3:8.3f} ms")
    print(f"  60 rows at the end, UTF-16     {end_rows * 1e3:8.3f} ms  {end_rows / start_rows:5.2f} x start"
          f"   (goal <= 2.00)")
    print(f"  wc -m, 10 MiB line file        {wc * 1e3:8.3f} ms")
    print(f"  Line Details onto a 10 MiB line {pane * 1e3:7.3f} ms  {pane / wc:5.2f} x wc -m"
          f"   (goal < 50 ms)")
    if rows8 != rows16:
        sys.exit("the first 1000 rows differ between the UTF-8 log and its UTF-16 twin")
    if lines8 != lines16:
        sys.exit("the line counts differ between the UTF-8 log and its UTF-16 twin")


if __name__ == "__main__":
    main()
