#!/usr/bin/env python3
"""A log written while it is followed: marvetta-tool follow against tail -F.

usage: bench/compare_live.py BUILD_DIR [--file PATH] [--size 2G] [--appends 100]
                             [--seconds 30] [--idle 60]

Makes a log of --size in /tmp (a copy of --file when given) that only this
script writes, and runs both followers on it, one after the other:
  latency     a line appended --appends times; median and worst time until
              the follower prints it
  throughput  a writer appending 1 GB a minute in 64 KiB writes for
              --seconds; the follower's CPU time per second and how far
              behind it ends
  idle        the file unchanged for --idle seconds; CPU time used
  rotation    the file truncated (as after copying it away) and a first
              line written; time until it is printed
  look        one look at the unchanged file (bench_browse, from a build
              with -DMARVETTA_BUILD_BENCH=ON): marvetta's status call, open
              and fingerprint of its first and last 4 KiB against the status
              call alone that is all a look of tail -F costs
The log is removed at the end.
"""
import argparse
import json
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import threading
import time


class Follower:
    """A following command whose output lines are timed as they arrive."""

    def __init__(self, command):
        # A session of its own, so that a pipeline stops with it.
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, bufsize=0,
                                        start_new_session=True)
        self.arrivals = {}  # line -> time it was read
        self.lock = threading.Lock()
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    # The lines the benchmarks look for; the rest are passed over in bulk,
    # so that the reader keeps up with a follower printing 1 GB a minute.
    MARKS = re.compile(rb"^(?:\w+ mark \d+[^\n]*|first line after rotation[^\n]*)$", re.M)

    def _read(self):
        carry = b""
        while chunk := os.read(self.process.stdout.fileno(), 1 << 20):
            now = time.perf_counter()
            text = carry + chunk
            end = text.rfind(b"\n") + 1
            carry = text[end:]
            with self.lock:
                for mark in self.MARKS.findall(text, 0, end):
                    self.arrivals.setdefault(mark.rstrip(b"\r"), now)

    def wait_for(self, line, timeout=30.0):
        deadline = time.perf_counter() + timeout
        while time.perf_counter() < deadline:
            with self.lock:
                if line in self.arrivals:
                    return self.arrivals[line]
            time.sleep(0.0005)
        return None

    def cpu_seconds(self):
        with open(f"/proc/{self.process.pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def stop(self):
        os.killpg(self.process.pid, signal.SIGTERM)
        self.process.wait()


def append(path, data):
    with open(path, "ab") as log:
        log.write(data)


def settled(command, path):
    """The follower, once it has counted the log and waits."""
    follower = Follower(command)
    time.sleep(1.0)
    return follower


def latency(command, path, appends, start=settled):
    follower = start(command, path)
    delays = []
    for i in range(appends):
        line = f"latency mark {i} {os.path.basename(command[0])}".encode()
        start = time.perf_counter()
        append(path, line + b"\n")
        seen = follower.wait_for(line)
        delays.append(float("inf") if seen is None else seen - start)
        time.sleep(0.02)
    follower.stop()
    return statistics.median(delays), max(delays)


def throughput(command, path, seconds, start=settled, cpu_seconds=Follower.cpu_seconds):
    """GB a minute written, how far behind the follower ends, and its CPU
    (`cpu_seconds` of the follower) per second."""
    follower = start(command, path)
    cpu_before = cpu_seconds(follower)
    block_lines = b"".join(b"2026-01-01 00:00:00.000 [INFO ] throughput line %06d padding....\n"
                           % i for i in range(1000))
    block = (block_lines * 2)[:65536 - 32]
    rate = 1e9 / 60  # bytes a second
    written = 0
    start = time.perf_counter()
    n = 0
    with open(path, "ab") as log:
        while time.perf_counter() - start < seconds:
            mark = b"\nthroughput mark %d\n" % n
            log.write(block + mark)
            log.flush()
            written += len(block) + len(mark)
            n += 1
            ahead = written / rate - (time.perf_counter() - start)
            if ahead > 0:
                time.sleep(ahead)
    end = time.perf_counter()
    seen = follower.wait_for(b"throughput mark %d" % (n - 1))
    lag = float("inf") if seen is None else max(0.0, seen - end)
    cpu = cpu_seconds(follower) - cpu_before
    follower.stop()
    return written / (end - start) * 60 / 1e9, lag, cpu / (end - start)


def idle(command, seconds):
    follower = Follower(command)
    # Until the first count of the file is over.
    settled = follower.cpu_seconds() - 1
    while follower.cpu_seconds() != settled:
        settled = follower.cpu_seconds()
        time.sleep(1.0)
    before = follower.cpu_seconds()
    time.sleep(seconds)
    used = follower.cpu_seconds() - before
    follower.stop()
    return used / seconds


def rotation(command, path):
    follower = Follower(command)
    time.sleep(1.0)
    line = f"first line after rotation {os.path.basename(command[0])}".encode()
    with open(path, "r+b") as log:
        log.truncate(0)  # freeing 2 GiB of blocks takes a while of its own
    start = time.perf_counter()
    append(path, line + b"\n")
    seen = follower.wait_for(line)
    follower.stop()
    return float("inf") if seen is None else seen - start


def look(build_dir, path):
    """Median microseconds of one look at the unchanged log, and of a status
    call alone."""
    result = subprocess.run(
        [os.path.join(build_dir, "bin", "bench_browse"), "--benchmark_format=json",
         "--benchmark_filter=BM_LookAtAnUnchangedLog|BM_StatusOfALog",
         "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true"],
        env=dict(os.environ, MARVETTA_BENCH_LOG=path), check=True, stdout=subprocess.PIPE,
        stderr=subprocess.DEVNULL, text=True)
    medians = {}
    for entry in json.loads(result.stdout)["benchmarks"]:
        if entry.get("aggregate_name") == "median":
            scale = {"ms": 1e3, "us": 1.0, "ns": 1e-3}[entry["time_unit"]]
            medians[entry["run_name"].split("/")[0]] = entry["real_time"] * scale
    return medians["BM_LookAtAnUnchangedLog"], medians["BM_StatusOfALog"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build_dir")
    parser.add_argument("--file")
    parser.add_argument("--size", default="2G")
    parser.add_argument("--appends", type=int, default=100)
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--idle", type=float, default=60)
    args = parser.parse_args()

    tool = os.path.join(args.build_dir, "bin", "marvetta-tool")
    path = "/tmp/marvetta-live-bench.log"
    if args.file:
        shutil.copyfile(args.file, path)
    else:
        subprocess.run([os.path.join(args.build_dir, "bin", "make_log"), args.size, path],
                       check=True)
    followers = {"marvetta-tool follow": [tool, "follow", path],
                 "tail -F": ["tail", "-n", "0", "-F", path]}
    try:
        size = os.path.getsize(path)
        print(f"log: {size / 2**30:.2f} GiB, followed by each tool in turn")
        for name, command in followers.items():
            median, worst = latency(command, path, args.appends)
            print(f"  {name:22} latency over {args.appends} appends: median "
                  f"{median * 1e3:7.1f} ms, worst {worst * 1e3:7.1f} ms (goal < 300)")
        for name, command in followers.items():
            rate, lag, cpu = throughput(command, path, args.seconds)
            print(f"  {name:22} throughput at {rate:.2f} GB/min in 64 KiB writes: behind at the end "
                  f"{lag * 1e3:7.1f} ms (goal < 1000), CPU {cpu * 100:5.2f} % of a core")
        look_us, status_us = look(args.build_dir, path)
        print(f"  one look at the unchanged log: {look_us:7.1f} us (goal < 1000), a status call "
              f"alone (tail -F's look) {status_us:5.2f} us: {look_us / status_us:5.1f} times")
        for name, command in followers.items():
            cpu = idle(command, args.idle)
            print(f"  {name:22} idle {args.idle:.0f} s: CPU {cpu * 100:6.3f} % of a core "
                  f"(goal < 0.1)")
        for name, command in followers.items():
            seconds = rotation(command, path)
            print(f"  {name:22} copy-truncate rotation: first new line after "
                  f"{seconds * 1e3:7.1f} ms (goal < 300)")
            # The next run rotates a file as large as the first.
            shutil.copyfile(args.file, path) if args.file else subprocess.run(
                [os.path.join(args.build_dir, "bin", "make_log"), args.size, path], check=True)
    finally:
        os.remove(path)


if __name__ == "__main__":
    main()
