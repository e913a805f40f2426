#!/usr/bin/env python3
"""The line search side by side with ripgrep on generated logs, warm cache.

usage: bench/compare_search.py BUILD_DIR [--size 2G] [--small-size 200M] [--runs 5] [--keep]
                                [--only TEXT] [--feeds-size 256M] [--long-line 4G]

BUILD_DIR is a build configured with -DMARVETTA_BUILD_BENCH=ON whose bin/
holds marvetta-tool and make_log. Logs are made by make_log (deterministic)
in /tmp: the large one, a small one and the small one converted to UTF-16
LE with its mark. They are removed at the end unless --keep is given.

For each case `marvetta-tool search ... --count` runs against `rg -c`, and
the tool printing the lines it found against rg printing them, both into a
pipe; the two alternate, so load from elsewhere falls on both alike.
Regular expressions run as `--regex` against rg's own engine. --only runs
the cases whose label holds TEXT (and skips the memory peaks); --only
"empty lines" runs the empty lines (and --long-line) alone, making no log.
Prints medians and the ratios tool / rg; the peak resident memory of a
search for "INFO" (most lines) counting and printing; and of a search with
an empty text (every line found) that keeps every line to save it, against
the file's size (/usr/bin/time). When the build holds app_work_bench, the
window's search with an empty text on the large log too: its time against
rg -c '' and its peak memory against the file's size, and when the text of
the lines it kept as their places in the file is kept.

Results made of empty lines: a file of nothing but line feeds (--feeds-size)
searched for "" and for ^$ with --save against `rg '' FILE > out`, both
written to a file in /tmp, alternated; and the tool's peak memory (goal:
under 128 MiB) and, with app_work_bench, the window's.

A single line (--long-line SIZE; skipped unless given): a file that is one
line of SIZE bytes holding "Needle" in its middle and "needle" at its end,
searched with --count against `rg -c -F`, time and peak memory (goal: under
256 MiB), and printed against rg printing it. Check the disk's room first.
"""
import argparse
import codecs
import os
import statistics
import subprocess
import sys
import time
import zlib


# A timestamp's milliseconds from 900: a pattern with no literal to scan for.
NO_LITERAL = r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.9\d\d"


def digest(chunks):
    """What outputs are compared by: their size and CRC-32."""
    size, crc = 0, 0
    for chunk in chunks:
        size += len(chunk)
        crc = zlib.crc32(chunk, crc)
    return size, crc


def timed_run(command, expect=(0,)):
    """Runs `command` with its output piped and read as it comes (not held:
    a reader that gathers 1.4 GB slows the runs unevenly); returns
    (seconds, digest of stdout)."""
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    out = digest(iter(lambda: process.stdout.read(1 << 20), b""))
    code = process.wait()
    seconds = time.perf_counter() - start
    if code not in expect:
        sys.exit(f"{' '.join(command)} failed with status {code}")
    return seconds, out


def timed_to_file(command, out_path, expect=(0,)):
    """Runs `command` with its output into the file `out_path`; returns
    (seconds, bytes written there)."""
    start = time.perf_counter()
    with open(out_path, "wb") as out:
        code = subprocess.run(command, stdout=out, stderr=subprocess.DEVNULL).returncode
    seconds = time.perf_counter() - start
    if code not in expect:
        sys.exit(f"{' '.join(command)} failed with status {code}")
    return seconds, os.path.getsize(out_path)


def size_in_bytes(text):
    units = {"K": 1 << 10, "M": 1 << 20, "G": 1 << 30}
    return int(text[:-1]) * units[text[-1]] if text[-1] in units else int(text)


def make_line_feeds(size, path):
    print(f"writing {path} ({size} of line feeds) ...", flush=True)
    with open(path, "wb") as out:
        left = size_in_bytes(size)
        while left > 0:
            out.write(b"\n" * min(left, 8 << 20))
            left -= min(left, 8 << 20)


def make_log(bin_dir, size, path):
    print(f"generating {path} ({size}) ...", flush=True)
    subprocess.run([os.path.join(bin_dir, "make_log"), size, path], check=True)


def to_utf16le_with_mark(source, target):
    print(f"converting to UTF-16 LE: {target} ...", flush=True)
    decoder = codecs.getincrementaldecoder("utf-8")()
    with open(source, "rb") as src, open(target, "wb") as dst:
        dst.write(codecs.BOM_UTF16_LE)
        while chunk := src.read(8 << 20):
            dst.write(decoder.decode(chunk).encode("utf-16-le"))
        dst.write(decoder.decode(b"", final=True).encode("utf-16-le"))


def compare(name, tool_command, rg_command, runs, goal):
    """Medians of the tool and rg, alternated; returns the printed row's figures."""
    tool_times, rg_times = [], []
    tool_out = rg_out = None
    for _ in range(runs):
        seconds, tool_out = timed_run(tool_command)
        tool_times.append(seconds)
        # rg exits with 1 when it finds nothing; that is no failure here.
        seconds, rg_out = timed_run(rg_command, expect=(0, 1))
        rg_times.append(seconds)
    tool, rg = statistics.median(tool_times), statistics.median(rg_times)
    ratio = tool / rg
    verdict = "" if goal is None else f"(goal <= {goal:.2f}: {'met' if ratio <= goal else 'MISSED'})"
    # rg -c prints nothing where it finds nothing; the tool prints 0.
    if "-c" in rg_command and rg_out == digest([]):
        rg_out = digest([b"0\n"])
    same = "same output" if tool_out == rg_out else "OUTPUTS DIFFER"
    print(f"  {name:<44} {tool:7.3f} s  rg {rg:7.3f} s  {ratio:5.2f} x  {same}  {verdict}")
    return ratio


# Peaks are measured by /usr/bin/time, whose child starts small: a child of
# this script would inherit its high-water mark across exec.
def peak_of(command):
    """Peak resident bytes of `command`, the largest of three runs."""
    peaks = []
    for _ in range(3):
        result = subprocess.run(["/usr/bin/time", "-f", "%M", *command],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                text=True, check=True)
        peaks.append(int(result.stderr.split()[-1]))
    return max(peaks) * 1024


def empty_lines(tool, window, feeds, runs):
    """Every line of a file of line feeds found and saved, against rg."""
    size = os.path.getsize(feeds)
    timed_run(["cat", feeds])  # warm the cache
    print(f"empty lines: {size / 2**20:.0f} MiB of line feeds, saved to a file in /tmp:")
    saved, rg_out = "/tmp/marvetta-search-bench-saved.txt", "/tmp/marvetta-search-bench-rg.txt"
    try:
        for label, tool_args, rg_args in (('""', [""], [""]), ("^$ --regex", ["^$", "--regex"],
                                                               ["^$"])):
            tool_times, rg_times = [], []
            for _ in range(runs):
                tool_times.append(
                    timed_to_file([tool, "search", feeds, *tool_args, "--save", saved], rg_out)[0])
                seconds, written = timed_to_file(["rg", *rg_args, feeds], rg_out)
                rg_times.append(seconds)
            tool_s, rg_s = statistics.median(tool_times), statistics.median(rg_times)
            lines = "same lines" if os.path.getsize(saved) == 2 * written else "LINES DIFFER"
            ratio = tool_s / rg_s
            print(f"  {label:<12} --save {tool_s:7.3f} s  rg > out {rg_s:7.3f} s  {ratio:5.2f} x  "
                  f"{lines}  (goal <= 2.00: {'met' if ratio <= 2 else 'MISSED'})")
            peak = peak_of([tool, "search", feeds, *tool_args, "--save", saved])
            print(f"  {label:<12} peak RSS {peak / 2**20:7.1f} MiB  "
                  f"(goal < 128 MiB: {'met' if peak < 128 * 2**20 else 'MISSED'})")
    finally:
        for path in (saved, rg_out):
            if os.path.exists(path):
                os.remove(path)
    if os.path.exists(window):
        result = subprocess.run(["/usr/bin/time", "-f", "%M", window, feeds, ""],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                check=True)
        steps = {line.split()[0]: float(line.split()[-1]) for line in result.stdout.splitlines()}
        peak = int(result.stderr.split()[-1]) * 1024
        print(f"  in the window: search {steps['search']:7.3f} s, text kept "
              f"{steps['kept']:7.3f} s after the click, peak RSS {peak / 2**20:7.1f} MiB  "
              f"(goal < 128 MiB: {'met' if peak < 128 * 2**20 else 'MISSED'})")


def long_line(tool, size, runs):
    """One line of `size` bytes searched, against rg."""
    path = f"/tmp/marvetta-search-bench-{size}-one-line.log"
    total = size_in_bytes(size)
    print(f"writing {path} (one line of {size}) ...", flush=True)
    try:
        with open(path, "wb") as out:
            piece = b"x" * (8 << 20)
            written = 0
            while written < total - 16:
                n = min(len(piece), total - 16 - written)
                out.write(b"Needle" + piece[6:n] if written <= total // 2 < written + n
                          else piece[:n])
                written += n
            out.write(b"needle\n")
        timed_run(["cat", path])  # warm the cache
        print(f"one line of {size}:")
        compare("--count against rg -c -F", [tool, "search", path, "needle", "--count"],
                ["rg", "-c", "-F", "needle", path], runs, None)
        compare("printing against rg printing", [tool, "search", path, "needle"],
                ["rg", "-F", "needle", path], runs, None)
        for label, command in (("tool --count", [tool, "search", path, "needle", "--count"]),
                               ("rg -c -F", ["rg", "-c", "-F", "needle", path])):
            peak = peak_of(command)
            print(f"  {label:<12} peak RSS {peak / 2**20:9.1f} MiB" +
                  (f"  (goal < 256 MiB: {'met' if peak < 256 * 2**20 else 'MISSED'})"
                   if label.startswith("tool") else ""))
    finally:
        os.remove(path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build_dir")
    parser.add_argument("--size", default="2G")
    parser.add_argument("--small-size", default="200M")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--keep", action="store_true")
    parser.add_argument("--only", default="")
    parser.add_argument("--feeds-size", default="256M")
    parser.add_argument("--long-line", default="")
    args = parser.parse_args()

    bin_dir = os.path.join(args.build_dir, "bin")
    tool = os.path.join(bin_dir, "marvetta-tool")
    big = f"/tmp/marvetta-search-bench-{args.size}.log"
    small = f"/tmp/marvetta-search-bench-{args.small_size}.log"
    wide = f"/tmp/marvetta-search-bench-{args.small_size}-utf16le.log"
    feeds = f"/tmp/marvetta-search-bench-{args.feeds_size}-line-feeds.log"
    generated = []
    if not os.path.exists(feeds):
        make_line_feeds(args.feeds_size, feeds)
        generated.append(feeds)
    if args.only == "empty lines":
        # Only these: no log to make.
        try:
            empty_lines(tool, os.path.join(bin_dir, "app_work_bench"), feeds, args.runs)
            if args.long_line:
                long_line(tool, args.long_line, args.runs)
        finally:
            if not args.keep:
                for path in generated:
                    os.remove(path)
        return
    for path, size in ((big, args.size), (small, args.small_size)):
        if not os.path.exists(path):
            make_log(bin_dir, size, path)
            generated.append(path)
    if not os.path.exists(wide):
        to_utf16le_with_mark(small, wide)
        generated.append(wide)

    try:
        for path in (big, small, wide):
            timed_run(["cat", path])  # warm the cache
        sizes = {path: os.path.getsize(path) for path in (big, small, wide)}
        print(f"logs: {sizes[big] / 2**30:.2f} GiB, {sizes[small] / 2**20:.0f} MiB, "
              f"{sizes[wide] / 2**20:.0f} MiB as UTF-16 LE; medians of {args.runs} runs, "
              f"warm cache, output into a pipe")

        # (label, file, tool arguments, rg arguments, goal for --count, goal
        # for printing); a goal is the most tool / rg may be.
        cases = [
            ('"error", case-insensitive, Default', big,
             ["error"], ["-F", "-i", "error"], 0.6, None),
            ('"ERROR", case-sensitive, UTF-8', big,
             ["ERROR", "--case-sensitive", "--encoding", "utf-8"], ["-F", "ERROR"], 0.9, None),
            ('"error", case-insensitive, Unicode (UTF-16 LE)', wide,
             ["error", "--encoding", "utf-16le"], ["-F", "-i", "--encoding", "utf-16le", "error"],
             0.5, None),
            # Most lines match: the cost is in handing lines on, not finding.
            ('"INFO", case-sensitive, Default (most lines)', big,
             ["INFO", "--case-sensitive"], ["-F", "INFO"], 0.8, 0.8),
            ("empty text (every line)", big, [""], [""], 1.0, None),
            # Regular expressions: a required literal, several, none.
            ("regex ERROR.*timeout, case-sensitive", big,
             ["ERROR.*timeout", "--regex", "--case-sensitive"], ["ERROR.*timeout"], 0.8, None),
            ("regex (error|warn), caseless", big,
             ["(error|warn)", "--regex"], ["-i", "(error|warn)"], 0.8, None),
            (r"regex status=5\d\d, case-sensitive", big,
             [r"status=5\d\d", "--regex", "--case-sensitive"], [r"status=5\d\d"], 0.8, None),
            ("regex without a literal, case-sensitive", big,
             [NO_LITERAL, "--regex", "--case-sensitive"], [NO_LITERAL], 1.0, None),
            ("regex (error|warn), caseless, Unicode (UTF-16 LE)", wide,
             ["(error|warn)", "--regex", "--encoding", "utf-16le"],
             ["-i", "--encoding", "utf-16le", "(error|warn)"], 0.8, None),
        ]
        if args.only:
            cases = [case for case in cases if args.only in case[0]]
        if not args.only or "empty lines" in args.only:
            empty_lines(tool, os.path.join(bin_dir, "app_work_bench"), feeds, args.runs)
        if args.long_line:
            long_line(tool, args.long_line, args.runs)
        for label, path, tool_args, rg_args, count_goal, print_goal in cases:
            print(f"{label}, {sizes[path] / 2**20:.0f} MiB:")
            compare("--count against rg -c", [tool, "search", path, *tool_args, "--count"],
                    ["rg", "-c", *rg_args, path], args.runs, count_goal)
            compare("printing the lines against rg printing them",
                    [tool, "search", path, *tool_args], ["rg", *rg_args, path], args.runs,
                    print_goal)
        if args.only:
            return

        print('"INFO", case-sensitive, Default, peak memory on the large log:')
        count_peak = peak_of([tool, "search", big, "INFO", "--case-sensitive", "--count"])
        print(f"  --count   {count_peak / 2**20:7.1f} MiB  "
              f"(goal < 64 MiB: {'met' if count_peak < 64 * 2**20 else 'MISSED'})")
        print_peak = peak_of([tool, "search", big, "INFO", "--case-sensitive"])
        ratio = print_peak / sizes[big]
        print(f"  printing  {print_peak / 2**20:7.1f} MiB  {ratio:5.2f} x the file's size  "
              f"(goal < 0.25: {'met' if ratio < 0.25 else 'MISSED'})")

        # Kept in full: --save holds every line found before it writes.
        peak = peak_of([tool, "search", small, "", "--save", "/dev/null"])
        ratio = peak / sizes[small]
        print(f'empty text (every line found) saved, {sizes[small] / 2**20:.0f} MiB log:')
        print(f"  peak RSS {peak / 2**20:7.1f} MiB  {ratio:5.2f} x the file's size  "
              f"(goal < 0.50: {'met' if ratio < 0.5 else 'MISSED'})")

        # The window keeps every line it finds: from the click on Search to
        # "Found:", against rg counting them, alternated; then until their
        # text is kept beside the window (the peak is the whole run's).
        window = os.path.join(bin_dir, "app_work_bench")
        if os.path.exists(window):
            print(f"empty text (every line) in the window, {sizes[big] / 2**30:.2f} GiB log:")
            times, kept_times, rg_times, peaks = [], [], [], []
            for _ in range(args.runs):
                result = subprocess.run(["/usr/bin/time", "-f", "%M", window, big, ""],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        text=True, check=True)
                # "load S", "search TEXT S", "kept TEXT S"; TEXT is empty here.
                steps = {line.split()[0]: float(line.split()[-1])
                         for line in result.stdout.splitlines()}
                times.append(steps["search"])
                kept_times.append(steps["kept"])
                peaks.append(int(result.stderr.split()[-1]) * 1024)
                rg_times.append(timed_run(["rg", "-c", "", big], expect=(0, 1))[0])
            seconds, rg = statistics.median(times), statistics.median(rg_times)
            ratio = max(peaks) / sizes[big]
            print(f"  search {seconds:7.3f} s  rg -c '' {rg:7.3f} s  {seconds / rg:5.2f} x  "
                  f"(goal <= 2.0 s: {'met' if seconds <= 2.0 else 'MISSED'})")
            print(f"  text kept {statistics.median(kept_times):7.3f} s after the click")
            print(f"  peak RSS {max(peaks) / 2**20:7.1f} MiB  {ratio:5.2f} x the file's size  "
                  f"(goal < 0.50: {'met' if ratio < 0.5 else 'MISSED'})")
    finally:
        if not args.keep:
            for path in generated:
                os.remove(path)


if __name__ == "__main__":
    main()
