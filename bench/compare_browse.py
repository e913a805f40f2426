#!/usr/bin/env python3
"""Log browsing side by side with `wc -l` on one generated log, warm cache.

usage: bench/compare_browse.py BUILD_DIR [--size 2G] [--file PATH] [--runs 7] [--keep]
                                [--lines-file PATH]

BUILD_DIR is a build configured with -DMARVETTA_BUILD_BENCH=ON whose bin/
holds marvetta-tool, make_log, bench_browse and app_jump_bench. The log is
made by make_log (deterministic) in /tmp unless --file names an existing
one, and a generated log is removed at the end unless --keep is given.

Prints medians and ratios: the count and the load (count, index and the
first 1000 rows) against `wc -l`, 60 rows at the end against 60 at the
start, the peak resident memory of `marvetta-tool count`, and the window's
jump to the end of a loaded file.

Then the index's memory at its worst: a file of 2^31 empty lines (2 GiB of
line feeds, made in /tmp unless --lines-file names one, and removed after)
is counted, and the peak resident memory above the tool's own (counting a
one-line file) is set against the size of the finished index.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

GNU_TIME = "/usr/bin/time"


def timed_run(command):
    """Runs `command` with its output piped; returns (seconds, stdout)."""
    start = time.perf_counter()
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    seconds = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit(f"{command[0]} failed with status {result.returncode}")
    return seconds, result.stdout


def peak_rss_mib(command):
    """The peak resident memory of `command` in MiB, by GNU time; None without it.

    (A child's rusage from Python would count the Python process it was
    forked from.)"""
    if not os.path.exists(GNU_TIME):
        return None
    with tempfile.NamedTemporaryFile("r") as report:
        subprocess.run([GNU_TIME, "-f", "%M", "-o", report.name] + command,
                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True)
        return int(report.read().split()[-1]) / 1024


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build_dir")
    parser.add_argument("--size", default="2G")
    parser.add_argument("--file")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--keep", action="store_true")
    parser.add_argument("--lines-file")
    args = parser.parse_args()

    bin_dir = os.path.join(args.build_dir, "bin")
    tool = os.path.join(bin_dir, "marvetta-tool")
    path = args.file or f"/tmp/marvetta-bench-{args.size}.log"
    generated = not os.path.exists(path)
    if generated:
        print(f"generating {path} ({args.size}) ...", flush=True)
        subprocess.run([os.path.join(bin_dir, "make_log"), args.size, path], check=True)

    try:
        size = os.path.getsize(path)
        # Warm the cache, then alternate the two tools so load from others
        # falls on both alike.
        subprocess.run(["cat", path], stdout=subprocess.DEVNULL, check=True)
        wc_times, count_times = [], []
        lines = wc_lines = None
        for _ in range(args.runs):
            seconds, out = timed_run(["wc", "-l", path])
            wc_times.append(seconds)
            wc_lines = int(out.split()[0])
            seconds, out = timed_run([tool, "count", path])
            count_times.append(seconds)
            lines = int(out)
        peak_mib = peak_rss_mib([tool, "count", path])

        env = dict(os.environ, MARVETTA_BENCH_LOG=path)
        result = subprocess.run(
            [os.path.join(bin_dir, "bench_browse"), "--benchmark_format=json",
             f"--benchmark_repetitions={args.runs}", "--benchmark_report_aggregates_only=true"],
            env=env, check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        medians = {}
        for entry in json.loads(result.stdout)["benchmarks"]:
            if entry.get("aggregate_name") == "median":
                scale = {"ms": 1e-3, "us": 1e-6, "ns": 1e-9}[entry["time_unit"]]
                medians[entry["run_name"].split("/")[0]] = entry["real_time"] * scale

        jump = subprocess.run(
            [os.path.join(bin_dir, "app_jump_bench"), path, str(args.runs)],
            check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        jump_ms = float(jump.stdout.strip())
    finally:
        if generated and not args.keep:
            os.remove(path)

    wc = statistics.median(wc_times)
    count = statistics.median(count_times)
    load = medians["BM_Load"]
    start_rows = medians["BM_RowsAtStart"]
    end_rows = medians["BM_RowsAtEnd"]

    print(f"log: {size / 2**30:.2f} GiB, {lines:,} lines (wc -l: {wc_lines:,} line feeds); "
          f"medians of {args.runs} runs, warm cache")
    print(f"  wc -l                          {wc:8.3f} s")
    print(f"  marvetta-tool count            {count:8.3f} s   {count / wc:5.2f} x wc -l")
    print(f"  load: count, index, 1000 rows  {load:8.3f} s   {load / wc:5.2f} x wc -l   (goal <= 0.70)")
    print(f"  60 rows at the start           {start_rows * 1e3:8.3f} ms")
    print(f"  60 rows at the end             {end_rows * 1e3:8.3f} ms  {end_rows / start_rows:5.2f} x start   "
          f"(goal < 2 ms, <= 2.00)")
    if peak_mib is None:
        print(f"  peak RSS, marvetta-tool count  (needs GNU time: apt-get install time)")
    else:
        print(f"  peak RSS, marvetta-tool count  {peak_mib:8.1f} MiB                 (goal < 64)")
    print(f"  window: jump to end, painted   {jump_ms:8.3f} ms                  (goal < 50)")
    if lines != wc_lines + 1:
        sys.exit("the counts disagree")
    if peak_mib is not None:
        index_memory(tool, args.lines_file)


# The index keeps one checkpoint of 16 bytes every this many lines.
LINES_PER_CHECKPOINT = 2048


def index_memory(tool, lines_file):
    """Peak memory counting 2^31 empty lines, against the finished index."""
    path = lines_file or "/tmp/marvetta-bench-lines-2G.log"
    generated = not os.path.exists(path)
    if generated:
        print(f"generating {path} (2^31 line feeds) ...", flush=True)
        block = b"\n" * (1 << 20)
        with open(path, "wb") as out:
            for _ in range(2048):
                out.write(block)
    try:
        with tempfile.NamedTemporaryFile("wb", suffix=".log") as one_line:
            one_line.write(b"a\n")
            one_line.flush()
            base_mib = peak_rss_mib([tool, "count", one_line.name])
        wc_mib = peak_rss_mib(["wc", "-l", path])
        peak_mib = peak_rss_mib([tool, "count", path])
        lines = int(subprocess.run([tool, "count", path], check=True,
                                   stdout=subprocess.PIPE).stdout)
    finally:
        if generated:
            os.remove(path)
    index_mib = ((lines - 1) // LINES_PER_CHECKPOINT + 1) * 16 / 2**20
    print(f"counting {lines:,} lines ({os.path.basename(path)})")
    print(f"  peak RSS, wc -l                {wc_mib:8.1f} MiB")
    print(f"  peak RSS, marvetta-tool count  {peak_mib:8.1f} MiB   one-line file {base_mib:.1f} MiB")
    print(f"  above that                     {peak_mib - base_mib:8.1f} MiB   "
          f"index {index_mib:.1f} MiB, {(peak_mib - base_mib) / index_mib:4.2f} x "
          f"(goal: index + a few MiB)")


if __name__ == "__main__":
    main()
