#!/usr/bin/env python3
"""Compressed logs side by side with the tools people pipe them through.

usage: bench/compare_compressed.py BUILD_DIR [--size 200M] [--runs 5] [--text TEXT] [--keep]
                                     [--browse-size 2G] [--places 10] [--plain-baseline TOOL]
                                     [--xz-block-size 8MiB]

BUILD_DIR is a build configured with -DMARVETTA_BUILD_BENCH=ON whose bin/
holds marvetta-tool, make_log and archive_browse. A log of --size is made
by make_log in /tmp, compressed with gzip -6, zstd -3, bzip2 -9 and xz -T2
in blocks of --xz-block-size of text (removed at the end unless --keep),
and each is timed warm, medians of --runs, the tools alternating:

  - gzip count against `zcat FILE | wc -l`;
  - gzip search --count against `zcat FILE | rg -c -F -i TEXT`;
  - zstd count against `zstdcat FILE | wc -l`;
  - xz count against `xzcat FILE | wc -l`;
  - bzip2 count against `bzcat FILE | wc -l`;
  - `marvetta-tool rows` of the last 60 rows against `zcat FILE | tail -n 60`,
    and of the xz and bzip2 logs against `xzcat` and `bzcat FILE | tail -n 60`;
  - the plain log's count and search against the same tool's on the same
    log in the previous build, when --plain-baseline names its marvetta-tool.

Prints seconds and the ratio marvetta / reference (below 1: faster).

Then browsing a gzip log of --browse-size of text (made the same way, and
removed unless --keep), as the window does it (archive_browse): its count
with checkpoints, the index and checkpoints as a share of the text, 60 rows
at --places places from the start to the end right after the count, and
the peak resident memory of that and of `marvetta-tool count`; and
`marvetta-tool rows` of its last 60 rows against one such count, which it
is to cost no more than. The xz and bzip2 logs of --size are browsed the
same way: their checkpoints are at their blocks' starts.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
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


def rows_of_lines(ours, reference):
    """A count of rows is one more than wc's count of line feeds: the empty row after the last."""
    return int(ours) == int(reference) + 1


def compare(label, ours, reference, runs, agree=lambda o, r: o.split() == r.split()):
    """Alternates the two commands `runs` times and prints medians and the ratio."""
    ours_times, reference_times = [], []
    ours_out = reference_out = None
    for _ in range(runs):
        seconds, ours_out = timed_shell(ours)
        ours_times.append(seconds)
        seconds, reference_out = timed_shell(reference)
        reference_times.append(seconds)
    a, b = statistics.median(ours_times), statistics.median(reference_times)
    same = "" if agree(ours_out, reference_out) else "  (outputs differ!)"
    print(f"{label:<40} {a:8.3f} s  {b:8.3f} s  ratio {a / b:5.2f}{same}", flush=True)


def peak_rss_mib(command):
    """The peak resident memory of `command` in MiB, by GNU time, its output piped."""
    with tempfile.NamedTemporaryFile("r") as report:
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name] + command,
                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True)
        return int(report.read().split()[-1]) / 1024


def made_logs(bin_dir, size, bzip2=False):
    """The plain log of `size` and its gzip and zstd copies in /tmp (and a bzip2 one with
    `bzip2`), and those made here."""
    plain = f"/tmp/marvetta-compressed-{size}.log"
    made = []
    if not os.path.exists(plain):
        subprocess.run([os.path.join(bin_dir, "make_log"), size, plain], check=True)
        made.append(plain)
    gz, zst = plain + ".gz", plain + ".zst"
    if not os.path.exists(gz):
        subprocess.run(f"gzip -6 -c '{plain}' > '{gz}'", shell=True, check=True)
        made.append(gz)
    if not os.path.exists(zst):
        subprocess.run(["zstd", "-q", "-3", plain, "-o", zst], check=True)
        made.append(zst)
    bz2 = plain + ".bz2"
    if bzip2 and not os.path.exists(bz2):
        subprocess.run(f"bzip2 -9 -c '{plain}' > '{bz2}'", shell=True, check=True)
        made.append(bz2)
    return plain, gz, zst, bz2, made


def made_xz(plain, block_size):
    """`plain` compressed by xz -T2 in blocks of `block_size`, and whether it was made here."""
    xz = f"{plain}.{block_size}.xz"
    if os.path.exists(xz):
        return xz, False
    subprocess.run(f"xz -T2 --block-size={block_size} -c '{plain}' > '{xz}'", shell=True,
                   check=True)
    return xz, True


def browse(bin_dir, tool, archive, places, runs):
    """Browsing `archive` as the window does, and the tool's count and last rows of it."""
    result = subprocess.run([os.path.join(bin_dir, "archive_browse"), archive, str(places)],
                            stdout=subprocess.PIPE, check=True, text=True)
    browsed = json.loads(result.stdout)
    text = browsed["text_bytes"]
    print(f"browsing {archive}: {text / 2**30:.2f} GiB of text, {browsed['lines']:,} lines")

    def line(label, value, goal=""):
        print(f"  {label:<38} {value:>12}   {goal}".rstrip())

    line("count with checkpoints", f"{browsed['count_seconds']:.3f} s")
    line("index and checkpoints", f"{browsed['index_bytes'] / 2**20:.2f} MiB",
         f"{100 * browsed['index_bytes'] / text:.2f} % of the text (goal < 1 %)")
    rows = browsed["places"]
    for name, place in (("start", rows[0]), ("middle", rows[len(rows) // 2]), ("end", rows[-1])):
        line(f"60 rows at the {name} (row {place['row']:,})", f"{place['ms']:.2f} ms")
    slowest = max(rows, key=lambda place: place["ms"])
    line(f"60 rows, slowest of {len(rows)} places", f"{slowest['ms']:.2f} ms",
         f"(row {slowest['row']:,}; goal <= 50 ms)")
    line(f"peak RSS, count and {len(rows)} places", f"{browsed['peak_resident_kib'] / 1024:.1f} MiB",
         "(goal < 64)")
    line("peak RSS, marvetta-tool count", f"{peak_rss_mib([tool, 'count', archive]):.1f} MiB",
         "(goal < 64)")
    lines = browsed["lines"]
    last_rows = statistics.median(
        timed_shell(f"'{tool}' rows '{archive}' {lines - 60} {lines}")[0] for _ in range(runs))
    line("marvetta-tool rows, last 60", f"{last_rows:.3f} s",
         f"ratio {last_rows / browsed['count_seconds']:.2f} against the count (goal <= 1)")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build_dir")
    parser.add_argument("--size", default="200M")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--text", default="timeout")
    parser.add_argument("--keep", action="store_true")
    parser.add_argument("--plain-baseline")
    parser.add_argument("--browse-size", default="2G")
    parser.add_argument("--places", type=int, default=10)
    parser.add_argument("--xz-block-size", default="8MiB")
    args = parser.parse_args()

    bin_dir = os.path.join(args.build_dir, "bin")
    tool = os.path.join(bin_dir, "marvetta-tool")
    plain, gz, zst, bz2, made = made_logs(bin_dir, args.size, bzip2=True)
    xz, xz_made = made_xz(plain, args.xz_block_size)
    if xz_made:
        made.append(xz)
    try:
        lines = int(subprocess.run([tool, "count", plain], stdout=subprocess.PIPE,
                                   check=True).stdout)
        print(f"log {os.path.getsize(plain) >> 20} MiB, {lines} lines; "
              f"gzip {os.path.getsize(gz) >> 20} MiB, zstd {os.path.getsize(zst) >> 20} MiB, "
              f"xz {os.path.getsize(xz) >> 20} MiB, bzip2 {os.path.getsize(bz2) >> 20} MiB")
        print(f"{'':<40} {'marvetta':>10}  {'reference':>10}")
        text = args.text
        compare("gzip count vs zcat | wc -l", f"'{tool}' count '{gz}'",
                f"zcat '{gz}' | wc -l", args.runs, rows_of_lines)
        compare(f"gzip search -i {text} vs zcat | rg -c",
                f"'{tool}' search '{gz}' '{text}' --count",
                f"zcat '{gz}' | rg -c -F -i '{text}'", args.runs)
        compare("zstd count vs zstdcat | wc -l", f"'{tool}' count '{zst}'",
                f"zstdcat '{zst}' | wc -l", args.runs, rows_of_lines)
        compare("xz count vs xzcat | wc -l", f"'{tool}' count '{xz}'",
                f"xzcat '{xz}' | wc -l", args.runs, rows_of_lines)
        compare("bzip2 count vs bzcat | wc -l", f"'{tool}' count '{bz2}'",
                f"bzcat '{bz2}' | wc -l", args.runs, rows_of_lines)
        compare("gzip last 60 rows vs zcat | tail -n 60",
                f"'{tool}' rows '{gz}' {lines - 61} {lines - 2}", f"zcat '{gz}' | tail -n 60",
                args.runs)
        compare("xz last 60 rows vs xzcat | tail -n 60",
                f"'{tool}' rows '{xz}' {lines - 61} {lines - 2}", f"xzcat '{xz}' | tail -n 60",
                args.runs)
        compare("bzip2 last 60 rows vs bzcat | tail -n 60",
                f"'{tool}' rows '{bz2}' {lines - 61} {lines - 2}", f"bzcat '{bz2}' | tail -n 60",
                args.runs)
        if args.plain_baseline:
            compare("plain count vs the baseline build", f"'{tool}' count '{plain}'",
                    f"'{args.plain_baseline}' count '{plain}'", args.runs)
            compare(f"plain search {text} vs the baseline build",
                    f"'{tool}' search '{plain}' '{text}' --count",
                    f"'{args.plain_baseline}' search '{plain}' '{text}' --count", args.runs)
        browse(bin_dir, tool, bz2, args.places, args.runs)
        _, browse_gz, _, _, browse_made = made_logs(bin_dir, args.browse_size)
        made += [path for path in browse_made if path not in made]
        browse(bin_dir, tool, browse_gz, args.places, args.runs)
        browse(bin_dir, tool, xz, args.places, args.runs)
    finally:
        if not args.keep:
            for path in made:
                os.remove(path)


if __name__ == "__main__":
    main()
