#!/usr/bin/env python3
"""Windows laid out by the layout dialect in a real terminal: xol runs tests/fixtures/view/layout_tmux_form.xol
in a private tmux server's pane (80x24); the test types keys, reads the screen, the caret and the fixture's log.

Usage: layout_tmux.py --xol XOL [--only NAME]

A form's faces stand where the dialect places them (origin and spacing of one cell, rows after return);
Tab and Shift+Tab move the focus and the caret through its fields and buttons; Space and Enter reach a
button's actor and Enter a field's; an error in an actor is printed and the window goes on; view/tight puts
faces edge to edge; an image face is as large as its image. After Escape the terminal's modes (stty -g) are
the same and the cursor is shown. Exits 77 (skipped) when tmux is missing.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "console"))
from terminal_tmux import ShellRun, row_of, run_suite  # noqa: E402
from editor_tmux import check  # noqa: E402

FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "view", "layout_tmux_form.xol")


class Run(ShellRun):
    """One run of the fixture in a scenario, until `anchor` is on the screen. The window's first row is found
    again at each look, from the anchor's row less `anchor_y`: what the script prints moves the window down."""

    def __init__(self, term, xol, scenario, anchor, anchor_y):
        super().__init__(term, f"X={xol}; F={os.path.abspath(FIXTURE)}", f"$X $F {scenario} $PWD/log")
        self.scenario = scenario
        self.anchor = anchor
        self.anchor_y = anchor_y
        term.wait_text(anchor)
        term.settle()
        check(self.top() == row_of(term.lines(), f"{scenario} below") + 1,
              f"the window right below the script's line:\n{term.screen()}")

    def top(self):
        lines = self.term.lines()
        return row_of(lines, self.anchor, row_of(lines, f"{self.scenario} below") + 1) - self.anchor_y

    def row(self, y):
        return self.term.lines()[self.top() + y]

    def caret(self):
        """The caret in window coordinates, or None when the cursor is hidden."""
        x, y = self.term.cursor()
        shown = self.term.tmux("display-message", "-p", "-t", "main", "#{cursor_flag}").strip() == "1"
        return (x, y - self.top()) if shown else None


def case_form(term, xol):
    run = Run(term, xol, "form", " Name:", 1)
    # Origin and spacing are one cell: the labels at x 1 on rows 1 and 3, the fields one cell after the
    # labels' ten, the buttons on row 5 one cell apart.
    check(run.row(1).startswith(" Name:") and run.row(3).startswith(" Mail:"), f"the labels:\n{term.screen()}")
    buttons = run.row(5)
    check(buttons[1:6].strip() == "OK" and buttons[7:12].strip() == "Fail", f"the buttons' row:\n{term.screen()}")
    check(run.caret() == (12, 1), f"the first field has the caret: {run.caret()}\n{term.screen()}")

    def tab(keys, caret, entry, count=1):
        term.keys(keys)
        run.wait_log(entry, count)
        term.settle()
        check(run.caret() == caret, f"{keys} to {entry}: the caret at {run.caret()}, not {caret}")

    tab("Tab", (12, 3), "focus mail")
    tab("Tab", None, "focus ok")
    tab("Tab", None, "focus fail")
    tab("Tab", (12, 1), "focus name", 2)
    # Shift+Tab from the first field goes round to the last button: the label stands before the field.
    tab("BTab", None, "focus fail", 2)
    tab("BTab", None, "focus ok", 2)
    # Space and Enter click a focused button.
    term.keys("Space")
    run.wait_log("ok clicked")
    term.keys("Enter")
    run.wait_log("ok clicked", 2)
    tab("BTab", (12, 3), "focus mail", 2)
    tab("BTab", (12, 1), "focus name", 3)
    # Enter in a field reaches its actor with the text typed.
    term.type("Zed")
    term.wait_text("Zed")
    term.keys("Enter")
    run.wait_log("enter Zed")
    # An error in an actor is printed; the window goes on and hears its keys.
    tab("BTab", None, "focus fail", 3)
    term.keys("Space")
    term.wait_text("Math Error")
    tab("Tab", (15, 1), "focus name", 4)
    term.keys("Enter")
    run.wait_log("enter Zed", 2)
    log = run.log()
    check(log.index("fail clicked") < len(log) - 1 - log[::-1].index("enter Zed"), f"the loop went on: {log}")
    term.keys("Escape")
    status = run.ended_cleanly("the form")
    check(status == "status=0", f"Escape: {status}")
    term.wait_text("after view")
    # The window is as tall as its rows and the margin below them: the script's next line follows it.
    check(row_of(term.lines(), "after view") == run.top() + 7, f"the window's height:\n{term.screen()}")


def case_tight(term, xol):
    run = Run(term, xol, "tight", "AAAA", 0)
    # No origin and no spacing: the texts' ten cells touch and the second row follows the first at once.
    check(run.row(0).startswith("AAAA      BBBB") and run.row(1).startswith("CCCC"),
          f"the tight layout:\n{term.screen()}")
    term.keys("Escape")
    status = run.ended_cleanly("view/tight")
    check(status == "status=0", f"Escape: {status}")


def case_image(term, xol):
    run = Run(term, xol, "image", "blank", 4)
    # A 4x2 image makes a face of 4x2 cells: the text after it stands one cell further, the next row two
    # cells below; a face without an image gets a blank one of its size.
    check(run.row(1)[6:11] == "after" and run.row(4)[5:10] == "blank", f"the image's extent:\n{term.screen()}")
    top = run.top()
    colored = term.screen(escapes=True).split("\n")[top + 1:top + 3]
    check(all("255;0;0" in line for line in colored), f"the image's two rows in red:\n{colored}")
    term.keys("Escape")
    status = run.ended_cleanly("an image")
    check(status == "status=0", f"Escape: {status}")


def announce_true_colour(term):
    """Colours as a true-colour terminal announces them."""
    term.type("export COLORTERM=truecolor")
    term.keys("Enter")


CASES = [case_form, case_tight, case_image]


def main():
    return run_suite(CASES, announce_true_colour)


if __name__ == "__main__":
    sys.exit(main())
