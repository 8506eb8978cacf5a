#!/usr/bin/env python3
"""Times the layout dialect and event dispatch in a real pseudo-terminal.

Runs bench/view/layout_frame.xol under a pseudo-terminal of a set size, answering the terminal's cursor
position request as a terminal would, so that the back end draws its first frame for real. From the moment
the script's "layout mark" line arrives to the moment the frame bearing the last face's text arrives is the
time of laying out FACES faces and showing them. The driver then types "b", and the window's actor times
EVENTS made events through system/view/awake (its global event functions, capture on, a button's actor and
the window's) and closes the window; the script prints that total. Both are printed
against the 33 ms a frame may take. Best of --runs runs; start-up is not counted.

Targets: 200 faces laid out and shown in under 20 ms; an event dispatched in under 50 microseconds.

Usage: run.py [--xol XOL] [--faces N] [--events N] [--runs N]
"""
import argparse
import fcntl
import os
import re
import select
import struct
import subprocess
import sys
import termios
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "layout_frame.xol")
BUDGET_MS = 33.0
COLUMNS, ROWS = 200, 60
MARK = b"layout mark"
CURSOR_REQUEST = b"\x1b[6n"


def one_run(xol, faces, events, timeout):
    """Answers (seconds from the mark to the frame, seconds the script gives its layout, seconds of its events)."""
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
    process = subprocess.Popen([xol, SCRIPT, str(faces), str(events)], stdin=slave, stdout=slave, stderr=slave,
                               start_new_session=True, close_fds=True)
    os.close(slave)
    output = b""
    answered = 0
    marked = framed = None
    sentinel = f"f{faces}".encode()
    deadline = time.monotonic() + timeout
    try:
        while time.monotonic() < deadline:
            ready, _, _ = select.select([master], [], [], 0.5)
            if not ready:
                if process.poll() is not None:
                    break
                continue
            try:
                chunk = os.read(master, 65536)
            except OSError:
                break
            arrived = time.perf_counter()
            if not chunk:
                break
            output += chunk
            # Every request gets its answer: the UI stands at the top left of the terminal.
            while output.count(CURSOR_REQUEST) > answered:
                os.write(master, b"\x1b[1;1R")
                answered += 1
            if marked is None and MARK in output:
                marked = arrived
            if marked is not None and framed is None and sentinel in output[output.index(MARK) + len(MARK):]:
                framed = arrived
                # The window's actor runs the events and closes the window.
                os.write(master, b"b")
        process.wait(timeout=max(1.0, deadline - time.monotonic()))
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        os.close(master)
    text = output.decode("utf-8", "replace")
    if process.returncode != 0 or marked is None or framed is None:
        raise RuntimeError(f"the run failed (status {process.returncode}):\n{text[-2000:]}")
    layout = re.search(r"layout seconds: ([0-9.eE-]+)", text)
    dispatch = re.search(r"events: (\d+) heard: (\d+) seconds: ([0-9.eE-]+)", text)
    if not layout or not dispatch or dispatch.group(1) != dispatch.group(2):
        raise RuntimeError(f"the script's figures are missing or its actor missed events:\n{text[-2000:]}")
    return framed - marked, float(layout.group(1)), float(dispatch.group(3))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--xol", default=os.path.join(HERE, "..", "..", "build", "release", "xol"))
    parser.add_argument("--faces", type=int, default=200)
    parser.add_argument("--events", type=int, default=10000)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--timeout", type=float, default=120)
    options = parser.parse_args()
    xol = os.path.abspath(options.xol)
    frames, layouts, dispatches = [], [], []
    for _ in range(options.runs):
        frame, layout, dispatch = one_run(xol, options.faces, options.events, options.timeout)
        frames.append(frame)
        layouts.append(layout)
        dispatches.append(dispatch)
    frame_ms = min(frames) * 1000
    layout_ms = min(layouts) * 1000
    event_us = min(dispatches) / options.events * 1e6
    print(f"terminal {COLUMNS}x{ROWS}, best of {options.runs} runs, frame budget {BUDGET_MS:.0f} ms")
    print(f"{options.faces} faces, mark to first frame: {frame_ms:8.2f} ms  "
          f"({frame_ms / BUDGET_MS * 100:5.1f}% of the budget; target under 20 ms)")
    print(f"  of which layout alone:          {layout_ms:8.2f} ms")
    print(f"{options.events} events through awake:  {min(dispatches) * 1000:8.2f} ms, {event_us:.1f} us each  "
          f"({event_us / (BUDGET_MS * 1000) * 100:.3f}% of the budget each; target under 50 us)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
