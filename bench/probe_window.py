#!/usr/bin/python3
"""Whether the window keeps answering while it loads, searches and copies a log.

usage: bench/probe_window.py BUILD_DIR [--log FILE] [--text TEXT ...]
                             [--copy TEXT] [--open-by argument|dialog]
                             [--every 0.05]

Starts Xvfb, acts as its window manager, starts BUILD_DIR/bin/marvetta on
the log and pings the window with _NET_WM_PING every 50 ms: Qt answers a
ping on its user-interface thread, so the time to the answer is how long
the window would not have answered a user. The window opens the log (given
on its command line, or typed into the file dialog with --open-by dialog),
then searches each TEXT (typed into the search box, Search clicked). Each
phase lasts three times what `marvetta-tool` takes for the same work in
this run, plus two seconds; for each the script prints the tool's time,
the pings sent and answered, the worst and the median answer, and the
process's peak resident memory so far. Last, the copy phase searches the
--copy TEXT (by default "WARN", about a million lines of the 2 GiB log),
selects every result row (Ctrl+A in the list) and copies them (Ctrl+C); it
lasts until the window owns the clipboard, plus a second, and prints how
long that took in place of the tool's time.

Needs Xvfb, xdotool and python3-xlib (scripts/setup installs them).
"""
import argparse
import os
import select
import statistics
import subprocess
import sys
import time

from Xlib import X, display, protocol

PANEL_ROWS = 38  # the file row under the menu bar, then the search row


def free_display():
    for number in range(90, 140):
        if not os.path.exists(f"/tmp/.X{number}-lock"):
            return f":{number}"
    sys.exit("no free X display number")


class Probe:
    """A minimal window manager on the X server that pings one window."""

    def __init__(self, name):
        self.d = display.Display(name)
        self.root = self.d.screen().root
        self.root.change_attributes(
            event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        self.d.sync()
        self.protocols = self.d.intern_atom("WM_PROTOCOLS")
        self.clipboard = self.d.intern_atom("CLIPBOARD")
        self.ping = self.d.intern_atom("_NET_WM_PING")
        self.window = None
        self.sent = {}  # ping number -> time sent
        self.answers = []  # seconds each answered ping took
        self.number = 0

    def handle(self, event):
        if event.type == X.MapRequest:
            event.window.map()
            if self.window is None and self.ping in self.protocols_of(event.window):
                self.window = event.window
                self.window.set_input_focus(X.RevertToParent, X.CurrentTime)
        elif event.type == X.ConfigureRequest:
            values = {}
            for field, flag in (("x", X.CWX), ("y", X.CWY), ("width", X.CWWidth),
                                ("height", X.CWHeight)):
                if event.value_mask & flag:
                    values[field] = getattr(event, field)
            event.window.configure(**values)
        elif event.type == X.ClientMessage and event.client_type == self.protocols:
            data = event.data[1]
            if data[0] == self.ping and data[1] in self.sent:
                self.answers.append(time.monotonic() - self.sent.pop(data[1]))

    def protocols_of(self, window):
        try:
            return window.get_wm_protocols() or []
        except Exception:
            return []

    def pump(self, seconds):
        """Handles events for `seconds`."""
        end = time.monotonic() + seconds
        while True:
            while self.d.pending_events():
                self.handle(self.d.next_event())
            left = end - time.monotonic()
            if left <= 0:
                return
            select.select([self.d.fileno()], [], [], left)

    def send_ping(self):
        self.number += 1
        event = protocol.event.ClientMessage(
            window=self.window, client_type=self.protocols,
            data=(32, [self.ping, self.number, self.window.id, 0, 0]))
        self.sent[self.number] = time.monotonic()
        self.window.send_event(event, event_mask=0)
        self.d.flush()

    def owns_clipboard(self):
        return self.d.get_selection_owner(self.clipboard) != X.NONE

    def measure(self, seconds, every, until=None):
        """Pings for `seconds`, or when `until` is given until it is true
        (at most `seconds`) and one second more; returns (sent, answers,
        unanswered ages, seconds pinged)."""
        self.sent.clear()
        self.answers = []
        sent = 0
        start = time.monotonic()
        end = start + seconds
        while time.monotonic() < end:
            self.send_ping()
            sent += 1
            self.pump(every)
            if until is not None and until():
                end = min(end, time.monotonic() + 1.0)
                until = None
        took = time.monotonic() - start
        self.pump(1.0)  # late answers still count, as late ones
        now = time.monotonic()
        return sent, list(self.answers), [now - t for t in self.sent.values()], took


def xdotool(name, *args):
    subprocess.run(["xdotool", *args], env={**os.environ, "DISPLAY": name}, check=True)


def tool_seconds(tool, args):
    start = time.perf_counter()
    subprocess.run([tool, *args], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=False)
    return time.perf_counter() - start


def peak_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build_dir")
    parser.add_argument("--log", default="/tmp/marvetta-search-bench-2G.log")
    parser.add_argument("--text", action="append", default=None)
    parser.add_argument("--copy", default="WARN")
    parser.add_argument("--open-by", choices=("argument", "dialog"), default="argument")
    parser.add_argument("--every", type=float, default=0.05)
    args = parser.parse_args()
    texts = args.text if args.text is not None else ["ERROR", "INFO", ""]
    bin_dir = os.path.join(args.build_dir, "bin")
    tool = os.path.join(bin_dir, "marvetta-tool")
    if not os.path.exists(args.log):
        sys.exit(f"no log {args.log} (bench/compare_search.py --keep makes one)")
    subprocess.run(["cat", args.log], stdout=subprocess.DEVNULL, check=True)  # warm the cache

    name = free_display()
    xvfb = subprocess.Popen(["Xvfb", name, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                            stderr=subprocess.DEVNULL)
    app = None
    try:
        for _ in range(100):
            if os.path.exists(f"/tmp/.X11-unix/X{name[1:]}"):
                break
            time.sleep(0.05)
        probe = Probe(name)
        env = {**os.environ, "DISPLAY": name, "QT_QPA_PLATFORM": "xcb",
               "MARVETTA_PUBLISHER_HOST": "127.0.0.1:9"}
        command = [os.path.join(bin_dir, "marvetta")]
        if args.open_by == "argument":
            command.append(args.log)
        load_seconds = tool_seconds(tool, ["count", args.log])
        app = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
        for _ in range(200):
            probe.pump(0.05)
            if probe.window is not None:
                break
        if probe.window is None:
            sys.exit("the window did not show")
        probe.pump(1.0)
        window = str(probe.window.id)
        menu = 25  # the menu bar's height, near enough for clicks in the rows below it

        print(f"log {args.log}: {os.path.getsize(args.log) / 2**30:.2f} GiB; "
              f"pings every {args.every * 1000:.0f} ms")

        def report(label, seconds, tool_time, until=None):
            sent, answers, unanswered, took = probe.measure(seconds, args.every, until)
            if until is not None:
                tool_time = took - 1.0  # the copy's own time
            worst = max(answers + unanswered) if answers or unanswered else 0
            median = statistics.median(answers) if answers else 0
            verdict = "met" if worst <= 0.1 and not unanswered else "MISSED"
            print(f"  {label:<28} tool {tool_time:6.2f} s  pings {sent:4d} answered "
                  f"{len(answers):4d}  worst {worst * 1000:7.1f} ms  median "
                  f"{median * 1000:5.1f} ms  (goal <= 100 ms: {verdict})  "
                  f"peak {peak_kib(app.pid) / 1024:7.1f} MiB")

        if args.open_by == "dialog":
            xdotool(name, "mousemove", "--window", window, "100", str(menu + PANEL_ROWS // 2),
                    "click", "1")
            probe.pump(1.0)
            xdotool(name, "type", "--delay", "1", args.log)
            xdotool(name, "key", "Return")
        report("load", 3 * load_seconds + 2, load_seconds)
        def search(text):
            search_seconds = tool_seconds(tool, ["search", args.log, text, "--count"])
            row = str(menu + PANEL_ROWS + 20)
            xdotool(name, "mousemove", "--window", window, "100", row, "click", "1")
            xdotool(name, "key", "ctrl+a", "BackSpace")
            if text:
                xdotool(name, "type", "--delay", "1", text)
            xdotool(name, "mousemove", "--window", window, "360", row, "click", "1")
            report(f'search "{text}"', 3 * search_seconds + 2, search_seconds)

        for text in texts:
            search(text)
        if args.copy:
            search(args.copy)
            found = subprocess.run([tool, "search", args.log, args.copy, "--count"],
                                   stdout=subprocess.PIPE, text=True).stdout.strip()
            list_row = str(menu + PANEL_ROWS + 2 * 41)  # a row of the list
            xdotool(name, "mousemove", "--window", window, "200", list_row, "click", "1")
            xdotool(name, "key", "ctrl+a")
            probe.pump(0.5)
            xdotool(name, "key", "ctrl+c")
            report(f"copy {found} rows", 120, 0, until=probe.owns_clipboard)
    finally:
        if app is not None:
            app.terminate()
            app.wait()
        xvfb.terminate()
        xvfb.wait()


if __name__ == "__main__":
    main()
