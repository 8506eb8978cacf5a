#!/usr/bin/env python3
"""The terminal back end in a real terminal: a private tmux server runs a shell, the shell runs the view
driver (xol_view_driver, tests/view/driver.cpp) in one of its scenarios, and the test types keys with
send-keys (-H for raw bytes: mouse reports), reads the screen with capture-pane (-e for SGR), and keeps every
byte the program writes with pipe-pane, set up before the program starts.

Usage: terminal_tmux.py --driver XOL_VIEW_DRIVER [--only NAME]

The terminal's modes (stty -g in the pane's shell) must be the same after every way the run ends: a normal
end, an error, quit in awake, SIGTERM, SIGHUP and a fatal signal. With standard input /dev/null the loop runs
on the wall clock and writes no escape sequence. Exits 77 (skipped) when tmux is missing.
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "console"))
from editor_tmux import SKIP, Tmux as EditorTmux, check, interpreter_pid  # noqa: E402


class Tmux(EditorTmux):
    """The editor tests' private server, with raw bytes typed, the screen's SGR read and its rows listed; the
    shell starts in the test's folder."""

    def __init__(self, folder, width=80, height=24):
        super().__init__(folder, width, height)
        self.type(f"cd {folder}")
        self.keys("Enter")

    # A loaded machine with every allocation collecting (XOL_GC_STRESS) takes seconds to start the driver.
    def wait_for(self, test, timeout=90.0):
        return super().wait_for(test, timeout)

    def wait_text(self, text, timeout=90.0):
        return super().wait_text(text, timeout)

    def raw(self, data):
        self.tmux("send-keys", "-t", "main", "-H", *[f"{byte:02x}" for byte in data])

    def screen(self, escapes=False):
        return self.tmux("capture-pane", "-p", *(["-e"] if escapes else []), "-t", "main")

    def lines(self):
        return [line.rstrip() for line in self.screen().split("\n")]


class ShellRun:
    """One run of a command in the pane: stty -g before and after it, its output recorded. `setup` is a shell
    line typed first, setting the variables the command names."""

    def __init__(self, term, setup, command):
        self.term = term
        self.folder = term.folder
        for name in ("before", "after", "status", "log", "bytes"):
            path = os.path.join(self.folder, name)
            if os.path.exists(path):
                os.remove(path)
        term.type(setup)
        term.keys("Enter")
        term.type("clear; stty -g > before")
        term.keys("Enter")
        term.wait_for(lambda screen: os.path.exists(os.path.join(self.folder, "before")))
        term.tmux("pipe-pane", "-o", "-t", "main", f"cat >> {os.path.join(self.folder, 'bytes')}")
        term.type(f'{command}; echo "status=$?" > status; stty -g > after; echo fini""shed')
        term.keys("Enter")

    def wait_end(self):
        self.term.wait_for(lambda screen: "finished" in screen)
        self.term.tmux("pipe-pane", "-t", "main")
        with open(os.path.join(self.folder, "status")) as file:
            status = file.read().strip()
        with open(os.path.join(self.folder, "before")) as file:
            before = file.read()
        with open(os.path.join(self.folder, "after")) as file:
            after = file.read()
        return status, before == after

    def log(self):
        path = os.path.join(self.folder, "log")
        if not os.path.exists(path):
            return []
        with open(path) as file:
            return file.read().split("\n")

    def bytes(self):
        with open(os.path.join(self.folder, "bytes"), "rb") as file:
            return file.read()

    def wait_log(self, entry, count=1):
        """Waits until the log holds the line `entry` `count` times."""
        try:
            self.term.wait_for(lambda screen: self.log().count(entry) >= count)
        except AssertionError as error:
            raise AssertionError(f"{entry!r} not {count} times in the log {self.log()}: {error}")

    def ended_cleanly(self, name):
        """The modes as before the run, mouse reporting off and the cursor shown after the UI's last start."""
        status, same = self.wait_end()
        data = self.bytes()
        check(MOUSE_ON in data, f"{name}: the UI never started")
        tail = data[data.rindex(MOUSE_ON):]
        check(MOUSE_OFF in tail and b"\x1b[?25h" in tail[tail.index(MOUSE_OFF):], f"{name}: the leave sequence")
        check(same, f"{name}: the terminal's modes changed")
        return status


class Run(ShellRun):
    """One run of the driver in one of its scenarios."""

    def __init__(self, term, driver, scenario, redirect=""):
        super().__init__(term, f"D={driver}", f"$D {scenario} log{redirect}")


def run_cases(cases, folder, arguments, only=None, prepare=None):
    """Runs each case (named case_NAME; only the one named `only`, when given) with `arguments` in a private
    server of its own, of the case's `size` (80x24 without one), after `prepare` (term), printing a line for
    each; answers how many failed."""
    failures = 0
    for case in cases:
        name = case.__name__[len("case_"):]
        if only and only != name:
            continue
        term = Tmux(folder, *getattr(case, "size", (80, 24)))
        if prepare:
            prepare(term)
        try:
            case(term, *arguments)
            print(f"ok   {name}")
        except AssertionError as error:
            failures += 1
            print(f"FAIL {name}: {error}")
        finally:
            term.kill_server()
    return failures


def run_suite(cases, prepare=None, setup=None):
    """The main of a suite of cases that each run xol (--xol XOL [--only NAME]): the exit code, 77 (skipped)
    when tmux is missing. `setup` (folder), when given, answers the further arguments every case takes."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--xol", required=True)
    parser.add_argument("--only")
    options = parser.parse_args()
    if not shutil.which("tmux"):
        print("tmux is missing")
        return SKIP
    with tempfile.TemporaryDirectory() as folder:
        arguments = (os.path.abspath(options.xol), *(setup(folder) if setup else ()))
        failures = run_cases(cases, folder, arguments, options.only, prepare)
    print(f"{failures} failed")
    return 1 if failures else 0


def row_of(lines, text, start=0):
    for index in range(start, len(lines)):
        if text in lines[index]:
            return index
    raise AssertionError(f"{text!r} is not on the screen:\n" + "\n".join(lines))


MOUSE_ON = b"\x1b[?1000h\x1b[?1003h\x1b[?1015h\x1b[?1006h"
MOUSE_OFF = b"\x1b[?1000l\x1b[?1003l\x1b[?1015l\x1b[?1006l"


# ---- The cases: each takes (term, driver) ------------------------------------------------------------

def case_entering_and_leaving(term, driver):
    run = Run(term, driver, "plain")
    term.wait_text("hello")
    lines = term.lines()
    top = row_of(lines, "Xol view driver")
    check(top == row_of(lines, "shed") + 1, f"the UI starts below the command line:\n{term.screen()}")
    check(lines[top + 2] == "  hello              OK", f"the third row:\n{term.screen()}")
    colored = term.screen(escapes=True)
    check("48;5;18m" in colored and "48;5;28m" in colored, f"the title's and the button's colours:\n{colored}")
    # A click on the button: its own coordinates in the log.
    term.raw(f"\x1b[<0;23;{top + 3}M\x1b[<0;23;{top + 3}m".encode())
    term.wait_for(lambda screen: "ok click 2x0" in "\n".join(run.log()))
    # Control-C, Control-S and Control-Z are keys in the UI, not signals or flow control (the click gave the
    # button the focus).
    term.keys("C-c", "C-s", "C-z")
    term.wait_for(lambda screen: 'ok key #"^Z"' in run.log())
    check('ok key #"^C"' in run.log() and 'ok key #"^S"' in run.log(), f"the keys: {run.log()}")
    term.type("q")
    status, same = run.wait_end()
    check(status == "status=0" and same, f"{status}, modes kept: {same}")
    lines = term.lines()
    check(lines[top + 4] == "driver done", f"the program's next line comes right below the UI:\n{term.screen()}")
    data = run.bytes()
    check(MOUSE_ON in data and MOUSE_OFF in data, "mouse reporting on and off")
    check(data.index(MOUSE_OFF) > data.index(MOUSE_ON), "off after on")
    check(b"\x1b[?1049h" not in data, "no alternate screen for a plain window")
    check(data.rstrip(b"\r\n").endswith(b"\x1b[?25h\r\ndriver done") or b"\x1b[?25h" in data[data.index(MOUSE_OFF):],
          "the cursor shown at the end")
    log = run.log()
    check("ok down 2x0" in log and "ok up 2x0" in log and "ok click 2x0" in log, f"the click: {log}")


def case_caret_on_the_first_row(term, driver):
    run = Run(term, driver, "caret-top")
    term.wait_for(lambda screen: "top" in [line.rstrip() for line in screen.split("\n")])
    lines = term.lines()
    top = row_of(lines, "top", row_of(lines, "shed") + 1)
    term.type("q")
    status, same = run.wait_end()
    check(status == "status=0" and same, f"{status}, modes kept: {same}")
    lines = term.lines()
    check(lines[top + 3] == "driver done" and lines[top + 1] == "" and lines[top + 2] == "",
          f"below the whole UI, not over it:\n{term.screen()}")


def case_fullscreen_then_plain(term, driver):
    run = Run(term, driver, "fullscreen-then-plain")
    term.wait_for(lambda screen: screen.split("\n")[0].startswith("Xol view driver"))
    term.type("q")
    # The second window is plain: below the command line on the main screen.
    term.wait_for(lambda screen: "$D fullscreen" in screen and "Xol view driver" in screen)
    lines = term.lines()
    check(row_of(lines, "Xol view driver") == row_of(lines, "shed") + 1, f"plain:\n{term.screen()}")
    term.type("q")
    status, same = run.wait_end()
    check(status == "status=0" and same, f"{status}, modes kept: {same}")
    data = run.bytes()
    check(data.count(b"\x1b[?1049h") == 1 and data.count(b"\x1b[?1049l") == 1,
          "the alternate screen for the fullscreen window only")
    check(data.index(b"\x1b[?1049l") < data.index(b"\x1b[6n", data.index(b"\x1b[?1049l")),
          "left before the plain window asks where the cursor is")


def case_resize(term, driver):
    run = Run(term, driver, "plain")
    term.wait_text("hello")
    term.tmux("resize-window", "-t", "main", "-x", "60", "-y", "20")
    term.wait_for(lambda screen: "win resize" in run.log())
    term.wait_text("hello")
    term.type("q")
    status, same = run.wait_end()
    check(status == "status=0" and same, f"{status}, modes kept: {same}")
    term.tmux("resize-window", "-t", "main", "-x", "80", "-y", "24")


def case_printing_from_awake(term, driver):
    run = Run(term, driver, "plain")
    term.wait_text("hello")
    term.type("p")
    term.wait_text("printed from awake")
    term.wait_for(lambda screen: screen.count("Xol view driver") == 1
                  and screen.index("printed from awake") < screen.index("Xol view driver"))
    lines = term.lines()
    printed = row_of(lines, "printed from awake")
    check(row_of(lines, "Xol view driver") == printed + 1, f"the UI drawn again below the text:\n{term.screen()}")
    term.type("q")
    status, same = run.wait_end()
    check(status == "status=0" and same, f"{status}, modes kept: {same}")


def case_kept_event(term, driver):
    run = Run(term, driver, "plain")
    term.wait_text("hello")
    term.type("k")
    term.wait_for(lambda screen: 'field key #"k"' in run.log())
    term.type("q")
    status, same = run.wait_end()
    check(status == "status=0" and same, f"{status}, modes kept: {same}")
    term.wait_text('kept: key #"k" field 0x0')


def case_ends(term, driver):
    """Every way a run ends gives the terminal back: modes, mouse reporting off, the cursor shown."""
    ends = [
        ("an error", lambda run: term.type("e"), lambda status: status != "status=0", "Math Error"),
        ("quit in awake", lambda run: term.type("x"), lambda status: status == "status=3", None),
        ("a throw in awake", lambda run: term.type("t"), lambda status: status == "status=0", "driver done"),
        ("SIGTERM", lambda run: os.kill(interpreter_pid(term.pane_shell()), signal.SIGTERM),
         lambda status: status == "status=143", None),
        ("SIGHUP", lambda run: os.kill(interpreter_pid(term.pane_shell()), signal.SIGHUP),
         lambda status: status == "status=129", None),
        ("a fatal signal", lambda run: term.type("s"), lambda status: status != "status=0", "*** Runtime Error 1"),
    ]
    for name, provoke, status_ok, shown in ends:
        run = Run(term, driver, "plain")
        term.wait_text("hello")
        provoke(run)
        status, same = run.wait_end()
        check(status_ok(status) and same, f"{name}: {status}, modes kept: {same}")
        data = run.bytes()
        tail = data[data.rindex(MOUSE_ON):]
        check(MOUSE_OFF in tail and b"\x1b[?25h" in tail[tail.index(MOUSE_OFF):], f"{name}: the leave sequence")
        if shown:
            term.wait_text(shown)
        # What was printed stands where the UI was, or the shell goes on below the UI; the terminal's answer
        # to a question the program asked never reaches the shell.
        screen = term.screen()
        check("\x1b" not in screen and "^[" not in screen, f"{name}: no stray reply:\n{screen}")
        if not shown:
            check(row_of(term.lines(), "finished") > row_of(term.lines(), "  hello"), f"{name}: below the UI")


def case_output_redirected(term, driver):
    """Keys come from the terminal, but with standard output elsewhere nothing is drawn."""
    run = Run(term, driver, "plain", " > out.txt")
    term.wait_for(lambda screen: "field focus" in run.log())
    term.type("q")
    status, same = run.wait_end()
    check(status == "status=0" and same, f"{status}, modes kept: {same}")
    with open(os.path.join(term.folder, "out.txt"), "rb") as file:
        check(file.read() == b"driver done\n", "no byte of the UI in the file")
    check("Xol view driver" not in term.screen(), f"nothing drawn:\n{term.screen()}")
    check(b"\x1b[" not in run.bytes().replace(b"\x1b[H\x1b[2J", b""), "no sequence on the terminal")


def run_without_terminal(driver, folder):
    """Standard input /dev/null, output to a file: timers run on the wall clock, no escape is written."""
    log = os.path.join(folder, "timers.log")
    result = subprocess.run([driver, "timers", log], stdin=subprocess.DEVNULL, capture_output=True, timeout=300)
    check(result.returncode == 0, f"status {result.returncode}: {result.stderr!r}")
    check(b"\x1b" not in result.stdout, f"no escape written: {result.stdout!r}")
    check(result.stdout == b"driver done\n", f"the output: {result.stdout!r}")
    with open(log) as file:
        ticks = [line.split() for line in file.read().split("\n") if line]
    check([tick[:2] for tick in ticks] == [["win", "time"]] * 4, f"four ticks: {ticks}")
    # Rate 4: a tick every 250 ms of the wall clock, however long each frame's work took.
    span = float(ticks[-1][2]) - float(ticks[0][2])
    check(0.6 <= span < 3, f"three periods of 250 ms between the first tick and the fourth, not {span:.3f} s")


CASES = [
    case_entering_and_leaving,
    case_caret_on_the_first_row,
    case_fullscreen_then_plain,
    case_resize,
    case_printing_from_awake,
    case_kept_event,
    case_ends,
    case_output_redirected,
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--driver", required=True)
    parser.add_argument("--only")
    options = parser.parse_args()
    driver = os.path.abspath(options.driver)
    if not shutil.which("tmux"):
        print("tmux is missing")
        return SKIP
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        try:
            run_without_terminal(driver, folder)
            print("ok   without a terminal")
        except AssertionError as error:
            failures += 1
            print(f"FAIL without a terminal: {error}")
        failures += run_cases(CASES, folder, (driver,), options.only)
    print(f"{failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
