#!/usr/bin/env python3
"""A live search of a log being written: marvetta-tool search --follow
against tail -F | grep --line-buffered.

usage: bench/compare_live_search.py BUILD_DIR [--size 2G] [--appends 100]
                                    [--seconds 30]

Makes a log of --size in /tmp that only this script writes, and runs both
live searches for a selective text on it, one after the other, each first
shown a line of its own so that its start (marvetta's search of what the
log held) is over:
  latency     a matching line appended --appends times; median and worst
              time until the search prints it
  throughput  a writer appending 1 GB a minute in 64 KiB writes, one line
              in each matching, for --seconds; how far behind the search
              ends, and its CPU time per second (every process of the
              pipeline), beside the CPU that reading the bytes written
              costs (marvetta-tool count over as many bytes)
The log is removed at the end.
"""
import argparse
import os
import subprocess

import compare_live
from compare_live import Follower, append


def cpu_of_session(follower):
    """CPU seconds of every process in the follower's session."""
    leader = follower.process.pid
    total = 0.0
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[3]) == leader:  # the session id
            total += (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    return total


def started(command, path):
    """The search running, once it printed a line appended after its start
    (tail -n 0 passes over one appended before it looked)."""
    follower = Follower(command)
    for k in range(240):
        line = b"ready mark %d " % k + os.path.basename(command[0]).encode()
        append(path, line + b"\n")
        if follower.wait_for(line, timeout=0.5) is not None:
            return follower
    raise SystemExit(f"{command} never started")


def reading_cpu(tool, path, size):
    """CPU seconds marvetta-tool count takes over the last `size` bytes."""
    part = path + ".part"
    with open(path, "rb") as log, open(part, "wb") as out:
        log.seek(max(0, os.path.getsize(path) - size))
        while chunk := log.read(1 << 24):
            out.write(chunk)
    try:
        before = os.times()
        subprocess.run([tool, "count", part], check=True, stdout=subprocess.PIPE)
        after = os.times()
        return after.children_user + after.children_system - before.children_user - \
            before.children_system
    finally:
        os.remove(part)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build_dir")
    parser.add_argument("--size", default="2G")
    parser.add_argument("--appends", type=int, default=100)
    parser.add_argument("--seconds", type=float, default=30)
    args = parser.parse_args()

    tool = os.path.join(args.build_dir, "bin", "marvetta-tool")
    path = "/tmp/marvetta-live-search-bench.log"
    subprocess.run([os.path.join(args.build_dir, "bin", "make_log"), args.size, path], check=True)
    searches = {"search --follow": [tool, "search", path, "mark", "--follow"],
                "tail -F | grep": ["sh", "-c", f"tail -n 0 -F '{path}' 2>/dev/null | "
                                   "grep --line-buffered mark"]}
    try:
        print(f"log: {os.path.getsize(path) / 2**30:.2f} GiB, searched live for \"mark\" by "
              "each in turn")
        delays = {}
        for name, command in searches.items():
            delays[name] = compare_live.latency(command, path, args.appends, started)
            median, worst = delays[name]
            print(f"  {name:16} append to line printed over {args.appends} appends: median "
                  f"{median * 1e3:6.1f} ms, worst {worst * 1e3:6.1f} ms (goal < 300)")
        ours, theirs = delays["search --follow"], delays["tail -F | grep"]
        print(f"  ratio search --follow / tail -F | grep: median {ours[0] / theirs[0]:.2f}, "
              f"worst {ours[1] / theirs[1]:.2f}")
        for name, command in searches.items():
            rate, lag, cpu = compare_live.throughput(command, path, args.seconds, started,
                                                     cpu_of_session)
            line = (f"  {name:16} at {rate:.2f} GB/min: behind at "
                    f"the end {lag * 1e3:6.1f} ms (goal < 1000), CPU {cpu * 100:5.2f} % of a core")
            if name == "search --follow":
                written = int(rate * 1e9 / 60 * args.seconds)
                reading = reading_cpu(tool, path, written) / args.seconds
                line += (f", of which reading (a count of the same bytes) {reading * 100:5.2f} %: "
                         f"{(cpu - reading) * 100:5.2f} % beyond it (goal < 10)")
            print(line)
    finally:
        os.remove(path)


if __name__ == "__main__":
    main()
