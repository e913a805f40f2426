#!/usr/bin/env python3
"""Compressed logs side by side with the tools people pipe them through.

usage: bench/compare_compressed.py BUILD_DIR [--size 200M] [--runs 5] [--text TEXT] [--keep]

BUILD_DIR is a build configured with -DMARVETTA_BUILD_BENCH=ON whose bin/
holds marvetta-tool and make_log. A log of --size is made by make_log in
/tmp, compressed with gzip -6 and zstd -3 (removed at the end unless
--keep), and each is timed warm, medians of --runs, the tools alternating:

  - gzip count against `zcat FILE | wc -l`;
  - gzip search --count against `zcat FILE | rg -c -F -i TEXT`;
  - zstd count against `zstdcat FILE | wc -l`;
  - `marvetta-tool rows` of the last 60 rows against `zcat FILE | tail -n 60`;
  - the plain log's count and search against the same tool's on the same
    log in the previous build, when --plain-baseline names its marvetta-tool.

Prints seconds and the ratio marvetta / reference (below 1: faster).
"""
import argparse
import os
import statistics
import subprocess
import sys
import time


def timed_shell(command):
    """Runs the shell pipeline `command`, its output into a pipe; returns seconds."""
    start = time.perf_counter()
    result = subprocess.run(["bash", "-o", "pipefail", "-c", command], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL)
    seconds = time.perf_counter() - start
    if result.returncode not in (0, 1):
        sys.exit(f"'{command}' failed with status {result.returncode}")
    return seconds, result.stdout


def compare(label, ours, reference, runs):
    """Alternates the two commands `runs` times and prints medians and the ratio."""
    ours_times, reference_times = [], []
    ours_out = reference_out = None
    for _ in range(runs):
        seconds, ours_out = timed_shell(ours)
        ours_times.append(seconds)
        seconds, reference_out = timed_shell(reference)
        reference_times.append(seconds)
    a, b = statistics.median(ours_times), statistics.median(reference_times)
    same = "" if ours_out.split() == reference_out.split() else "  (outputs differ!)"
    print(f"{label:<40} {a:8.3f} s  {b:8.3f} s  ratio {a / b:5.2f}{same}", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build_dir")
    parser.add_argument("--size", default="200M")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--text", default="timeout")
    parser.add_argument("--keep", action="store_true")
    parser.add_argument("--plain-baseline")
    args = parser.parse_args()

    bin_dir = os.path.join(args.build_dir, "bin")
    tool = os.path.join(bin_dir, "marvetta-tool")
    plain = f"/tmp/marvetta-compressed-{args.size}.log"
    made = []
    if not os.path.exists(plain):
        subprocess.run([os.path.join(bin_dir, "make_log"), args.size, plain], check=True)
        made.append(plain)
    gz, zst = plain + ".gz", plain + ".zst"
    if not os.path.exists(gz):
        subprocess.run(f"gzip -6 -c '{plain}' > '{gz}'", shell=True, check=True)
        made.append(gz)
    if not os.path.exists(zst):
        subprocess.run(["zstd", "-q", "-3", plain, "-o", zst], check=True)
        made.append(zst)
    try:
        lines = int(subprocess.run([tool, "count", plain], stdout=subprocess.PIPE,
                                   check=True).stdout)
        print(f"log {os.path.getsize(plain) >> 20} MiB, {lines} lines; "
              f"gzip {os.path.getsize(gz) >> 20} MiB, zstd {os.path.getsize(zst) >> 20} MiB")
        print(f"{'':<40} {'marvetta':>10}  {'reference':>10}")
        text = args.text
        compare("gzip count vs zcat | wc -l", f"'{tool}' count '{gz}'",
                f"zcat '{gz}' | wc -l", args.runs)
        compare(f"gzip search -i {text} vs zcat | rg -c",
                f"'{tool}' search '{gz}' '{text}' --count",
                f"zcat '{gz}' | rg -c -F -i '{text}'", args.runs)
        compare("zstd count vs zstdcat | wc -l", f"'{tool}' count '{zst}'",
                f"zstdcat '{zst}' | wc -l", args.runs)
        compare("gzip last 60 rows vs zcat | tail -n 60",
                f"'{tool}' rows '{gz}' {lines - 60} {lines}", f"zcat '{gz}' | tail -n 60",
                args.runs)
        if args.plain_baseline:
            compare("plain count vs the baseline build", f"'{tool}' count '{plain}'",
                    f"'{args.plain_baseline}' count '{plain}'", args.runs)
            compare(f"plain search {text} vs the baseline build",
                    f"'{tool}' search '{plain}' '{text}' --count",
                    f"'{args.plain_baseline}' search '{plain}' '{text}' --count", args.runs)
    finally:
        if not args.keep:
            for path in made:
                os.remove(path)


if __name__ == "__main__":
    main()
