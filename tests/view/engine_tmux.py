#!/usr/bin/env python3
"""The view engine in a real terminal: xol runs tests/fixtures/view/engine_window.xol (a window built by hand,
shown by view, its events dispatched by awake to its actors) in a private tmux server's pane; the test types
keys, reads the screen and the fixture's log.

Usage: engine_tmux.py --xol XOL [--only NAME]

The terminal's modes (stty -g) are the same, and the cursor shown again, after Escape, halt, quit from an
actor and an error from a replaced awake. Exits 77 (skipped) when tmux is missing.
"""
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "console"))
from terminal_tmux import ShellRun, row_of, run_suite  # noqa: E402
from editor_tmux import check  # noqa: E402

FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "view", "engine_window.xol")


class Run(ShellRun):
    """One run of the fixture in a scenario, until its window's text is on the screen."""

    def __init__(self, term, xol, scenario, shown="Hello engine"):
        super().__init__(term, f"X={xol}; F={os.path.abspath(FIXTURE)}", f"$X $F {scenario} $PWD/log")
        term.wait_text(shown)


def case_window_below_the_prompt(term, xol):
    run = Run(term, xol, "window")
    lines = term.lines()
    before = row_of(lines, "before the window")
    check(before == row_of(lines, "shed") + 1, f"the script's line below the command:\n{term.screen()}")
    label = row_of(lines, "Hello engine")
    check(label > before and "OK" in lines[label], f"the window below the script's output:\n{term.screen()}")
    term.type("x")
    run.wait_log('key #"x"')
    term.keys("Escape")
    status = run.ended_cleanly("Escape")
    check(status == "status=0", f"Escape: {status}")
    term.wait_text("after view, auto-sync: true")


def case_error_in_an_actor(term, xol):
    run = Run(term, xol, "window")
    term.type("e")
    term.wait_text("Math Error")
    term.type("y")
    run.wait_log('key #"y"')
    check(run.log().index('key #"e"') < run.log().index('key #"y"'), f"the loop goes on: {run.log()}")
    term.keys("Escape")
    status = run.ended_cleanly("an error in an actor")
    check(status == "status=0", f"an error in an actor: {status}")
    term.wait_text("after view")


def case_halt_and_quit(term, xol):
    run = Run(term, xol, "window")
    term.type("h")
    status = run.ended_cleanly("halt")
    check(status == "status=0" and "after view" in run.log(), f"halt ends the loop, the script goes on: {status}")
    run = Run(term, xol, "window")
    term.type("q")
    status = run.ended_cleanly("quit")
    check(status == "status=3" and "after view" not in run.log(), f"quit/return 3: {status} {run.log()}")


def case_view_from_an_actor(term, xol):
    run = Run(term, xol, "window")
    term.type("o")
    term.wait_text("Inner window")
    term.type("z")
    run.wait_log('inner key #"z"')
    term.type("c")
    run.wait_log("inner returned")
    term.wait_for(lambda screen: "Inner window" not in screen)
    # The outer window's loop runs on and hears its keys again.
    term.type("w")
    run.wait_log('key #"w"')
    check('key #"z"' not in run.log(), f"the inner window's keys went to it alone: {run.log()}")
    term.keys("Escape")
    status = run.ended_cleanly("a view from an actor")
    check(status == "status=0", f"{status}")


def ticks_on_screen(term):
    return [int(number) for number in re.findall(r"tick (\d+)", term.screen())]


def case_rate(term, xol):
    """A rate actor's text is on the screen at its ticks: four of them, the last staying."""
    run = Run(term, xol, "rate", shown="tick 1")
    seen = set()
    deadline = time.time() + 60
    while "tick 4" not in term.screen() and time.time() < deadline:
        seen.update(ticks_on_screen(term))
        time.sleep(0.02)
    seen.update(ticks_on_screen(term))
    # A loaded machine may draw two ticks between two looks at the screen: most of them are seen.
    check(4 in seen and len(seen) >= 3, f"the ticks on the screen: {sorted(seen)}")
    time.sleep(1)
    check(ticks_on_screen(term) == [4] and len([line for line in run.log() if line.startswith("tick")]) == 4,
          f"no tick after the rate went: {term.screen()} {run.log()}")
    term.keys("Escape")
    status = run.ended_cleanly("rate")
    check(status == "status=0", f"{status}")


def case_rate_without_sync(term, xol):
    """Under view/no-sync the text changes at every tick, but reaches the screen only when the actor shows it."""
    run = Run(term, xol, "rate-no-sync", shown="tick 2")
    seen = set()
    deadline = time.time() + 60
    while len([tick for tick in run.log() if tick.startswith("tick")]) < 4 and time.time() < deadline:
        seen.update(ticks_on_screen(term))
        time.sleep(0.02)
    time.sleep(0.5)
    seen.update(ticks_on_screen(term))
    check(seen and all(value % 2 == 0 for value in seen), f"only the shown ticks: {sorted(seen)}")
    term.keys("Escape")
    status = run.ended_cleanly("rate without sync")
    check(status == "status=0", f"{status}")
    term.wait_text("after view, auto-sync: true")


def case_error_from_awake(term, xol):
    run = Run(term, xol, "awake-error")
    term.type("x")
    status = run.ended_cleanly("an error from awake")
    check(status == "status=1", f"an error from a replaced awake ends the script: {status}")
    check("awake" in run.log() and "after view" not in run.log(), f"{run.log()}")
    term.wait_text("Math Error")


CASES = [
    case_window_below_the_prompt,
    case_error_in_an_actor,
    case_halt_and_quit,
    case_view_from_an_actor,
    case_rate,
    case_rate_without_sync,
    case_error_from_awake,
]


def main():
    return run_suite(CASES)


if __name__ == "__main__":
    sys.exit(main())
