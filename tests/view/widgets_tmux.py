#!/usr/bin/env python3
"""Widgets in a real terminal: xol runs tests/fixtures/view/widgets_window.xol (a window of a field, a button,
a check box, radio buttons, a list, a group box, an image and a panel) in a private tmux server's pane, and
the test types keys (send-keys, -H for mouse reports), reads the screen (capture-pane, -e for colours) and
the fixture's log of events.

Usage: widgets_tmux.py --xol XOL [--only NAME]

The terminal's modes (stty -g) are the same after a normal end, an error, quit from an actor, SIGTERM,
SIGHUP and a fatal signal. Exits 77 (skipped) when tmux is missing.
"""
import os
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "console"))
from terminal_tmux import MOUSE_OFF, MOUSE_ON, ShellRun, Tmux, row_of, run_suite  # noqa: E402
from editor_tmux import check, interpreter_pid  # noqa: E402

FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "view", "widgets_window.xol")


class Run(ShellRun):
    """One run of the fixture in the pane, its window's first row found on the screen."""

    def __init__(self, term, xol):
        super().__init__(term, f"X={xol}; F={os.path.abspath(FIXTURE)}", "$X $F $PWD/log")
        term.wait_text("Box")
        self.top = row_of(term.lines(), "Mail") - 1

    def click(self, x, y):
        row = self.top + y + 1
        self.term.raw(f"\x1b[<0;{x + 1};{row}M\x1b[<0;{x + 1};{row}m".encode())

    def row(self, y):
        return self.term.lines()[self.top + y]


def case_field_and_keys(term, xol):
    run = Run(term, xol)
    check(run.row(0).startswith("             OK"), f"the first row:\n{term.screen()}")
    check(term.cursor() == (0, run.top), f"the caret at the field's start: {term.cursor()}")
    term.type("ab")
    term.raw("漢".encode())
    term.wait_for(lambda screen: "ab漢" in screen)
    term.settle()
    check(term.cursor() == (4, run.top), f"the caret after two narrow and one wide character: {term.cursor()}")
    term.keys("Left", "Left")
    term.type("X")
    term.wait_text("aX")
    term.settle()
    check(run.row(0).startswith("aXb漢"), f"inserted at the caret:\n{term.screen()}")
    check(term.cursor() == (2, run.top), f"the caret after X: {term.cursor()}")
    term.type("0123456")
    # A loaded machine may not draw the first of them before settle's first look.
    term.wait_text("aX01234")
    term.settle()
    check(run.row(0).startswith("aX012345b漢") is False and "aX01234b漢" in run.row(0),
          f"a field never grows past its width:\n{term.screen()}")
    # The button: focused by a click, clicked by Space; Enter does not click it.
    run.click(13, 0)
    run.wait_log("ok focus")
    term.keys("Enter")
    term.keys("Space")
    # The mouse's click and Space's, then time for a wrong one of Enter's to show.
    run.wait_log("ok click", 2)
    term.settle()
    clicks = [entry for entry in run.log() if entry == "ok click"]
    check(len(clicks) == 2, f"the mouse's click and Space's, not Enter's: {run.log()}")
    colored = term.screen(escapes=True)
    check("\x1b[7m OK " in colored or "7m OK" in colored, f"the focused button in reverse:\n{colored}")
    term.keys("Escape")
    status, same = run.wait_end()
    check(status == "status=0" and same, f"{status}, modes kept: {same}")
    term.wait_text("loop ended")


def case_glyphs_lists_and_colours(term, xol):
    run = Run(term, xol)
    check(run.row(1).startswith("☐ Mail      ◉ a     ○ b"), f"the check and radio glyphs:\n{term.screen()}")
    run.click(1, 1)
    run.wait_log("check change 0")
    term.wait_text("🞕 Mail")
    run.click(21, 1)
    run.wait_log("rb change 0")
    term.wait_for(lambda screen: "○ a" in screen and "◉ b" in screen)
    # The list: focused by a click on its second row, which selects it; Down moves on, Down at the end stays.
    run.click(1, 3)
    run.wait_log("list change 2")
    term.keys("Down", "Down", "Down")
    run.wait_log("list change 4")
    term.settle()
    log = run.log()
    check(log.count("list select 4") == 1 and log.index("list select 2") < log.index("list change 2"),
          f"select before change, nothing past the last item: {log}")
    colored = term.screen(escapes=True)
    lines = colored.split("\n")
    box = [line for line in lines if "Box" in line][0]
    check("38;5;196m╭Box" in box or "38;5;196m╭" in box, f"the group box's frame in red:\n{box!r}")
    check("38;2;255;0;0" in colored and "48;2;255;0;0m▄" in colored, f"the image in true colour:\n{colored}")
    term.keys("Escape")
    status, same = run.wait_end()
    check(status == "status=0" and same, f"{status}, modes kept: {same}")


def case_panels_and_windows(term, xol):
    run = Run(term, xol)
    check("child" in run.row(2), f"the panel's child:\n{term.screen()}")
    term.keys("C-r")
    run.wait_log("removed")
    term.wait_for(lambda screen: "child" not in screen)
    term.keys("C-k")
    run.wait_log("kept handle used")
    term.type("z")
    term.wait_for(lambda screen: "z" in screen.split("\n")[run.top])
    check('field key #"z"' in run.log(), f"the loop runs on after a child went: {run.log()}")
    term.keys("C-w")
    status, same = run.wait_end()
    check(status == "status=0" and same, f"closing the window ends the loop: {status}, modes kept: {same}")
    term.wait_text("loop ended")


def case_ends(term, xol):
    """Every way a run ends gives the terminal back."""
    ends = [
        ("a normal end", lambda run: term.keys("Escape"), lambda status: status == "status=0"),
        ("an error", lambda run: term.keys("C-e"), lambda status: status == "status=1"),
        ("quit from an actor", lambda run: term.keys("C-q"), lambda status: status == "status=3"),
        ("SIGTERM", lambda run: os.kill(interpreter_pid(term.pane_shell()), signal.SIGTERM),
         lambda status: status == "status=143"),
        ("SIGHUP", lambda run: os.kill(interpreter_pid(term.pane_shell()), signal.SIGHUP),
         lambda status: status == "status=129"),
        ("a fatal signal", lambda run: os.kill(interpreter_pid(term.pane_shell()), signal.SIGSEGV),
         lambda status: status != "status=0"),
    ]
    for name, provoke, status_ok in ends:
        run = Run(term, xol)
        provoke(run)
        status, same = run.wait_end()
        check(status_ok(status) and same, f"{name}: {status}, modes kept: {same}")
        data = run.bytes()
        tail = data[data.rindex(MOUSE_ON):]
        check(MOUSE_OFF in tail and b"\x1b[?25h" in tail[tail.index(MOUSE_OFF):], f"{name}: the leave sequence")


def announce_true_colour(term):
    """Colours as a true-colour terminal announces them."""
    term.type("export COLORTERM=truecolor")
    term.keys("Enter")


CASES = [case_field_and_keys, case_glyphs_lists_and_colours, case_panels_and_windows, case_ends]


def main():
    return run_suite(CASES, announce_true_colour)


if __name__ == "__main__":
    sys.exit(main())
