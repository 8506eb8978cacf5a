#!/usr/bin/env python3
"""DRAW blocks in a real terminal: xol runs tests/fixtures/view/draw_window.xol (a window of faces whose draw
blocks draw frames, fills, lines, text and a circle, or one whose draw block fails) in a private tmux
server's pane; the test reads the cells (capture-pane, -e for colours), types keys and reads the log.

Usage: draw_tmux.py --xol XOL [--only NAME]

Exits 77 (skipped) when tmux is missing.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "console"))
from terminal_tmux import ShellRun, row_of, run_suite  # noqa: E402
from editor_tmux import check  # noqa: E402

FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "view", "draw_window.xol")
SGR = re.compile(r"\x1b\[([0-9;]*)m")


class Run(ShellRun):
    """One run of the fixture in a scenario, until the window's first row is on the screen."""

    def __init__(self, term, xol, scenario):
        super().__init__(term, f"X={xol}; F={os.path.abspath(FIXTURE)}", f"$X $F {scenario} $PWD/log")
        term.wait_text("draw cells")
        term.settle()
        self.top = row_of(term.lines(), "draw cells")

    def cells(self):
        """The window's rows as lists of (character, foreground, background), from the SGR the pane shows."""
        rows = []
        for line in self.term.screen(escapes=True).split("\n")[self.top:]:
            foreground, background, row, at = "", "", [], 0
            for match in SGR.finditer(line + "\x1b[m"):
                for character in line[at:match.start()]:
                    row.append((character, foreground, background))
                at = match.end()
                codes = match.group(1).split(";") if match.group(1) else ["0"]
                index = 0
                while index < len(codes):
                    code = codes[index]
                    if code == "0":
                        foreground, background = "", ""
                    elif code in ("38", "48") and index + 2 < len(codes) and codes[index + 1] == "5":
                        if code == "38":
                            foreground = codes[index + 2]
                        else:
                            background = codes[index + 2]
                        index += 2
                    elif code == "39":
                        foreground = ""
                    elif code == "49":
                        background = ""
                    index += 1
            rows.append(row)
        return rows

    def cell(self, x, y):
        row = self.cells()[y]
        return row[x] if x < len(row) else (" ", "", "")

    def escape(self):
        self.term.keys("Escape")
        status, same = self.wait_end()
        check(status == "status=0" and same, f"{status}, modes kept: {same}")


def case_cells(term, xol):
    run = Run(term, xol, "cells")
    text = [run.cells()[y] for y in range(14)]
    line = ["".join(character for character, _, _ in row) for row in text]
    # A red frame on grey: box-drawing corners and edges in palette 196, the inside grey (palette 244).
    check(line[1].startswith("┌────────┐") and line[5].startswith("└────────┘"), f"the frame:\n{term.screen()}")
    check(all(run.cell(x, 1)[1] == "196" for x in range(10)), f"the frame's colour: {text[1][:10]}")
    check(run.cell(0, 3) == ("│", "196", "244") and run.cell(4, 3)[0:3:2] == (" ", "244"),
          f"an edge and the inside on grey: {text[3][:10]}")
    # A blue fill inside the default pen's frame.
    check(line[1][11:21] == "┌────────┐" and run.cell(15, 3) == (" ", "", "21"), f"the blue fill: {text[3][11:21]}")
    # A fill without pen: green spaces, no frame.
    check(line[1][22:26] == "    " and all(run.cell(x, y)[2] == "46" for x in range(22, 26) for y in range(1, 5)),
          f"the fill without pen: {[text[y][22:27] for y in range(1, 6)]}")
    check(run.cell(26, 1)[2] == "" and run.cell(22, 5)[2] == "", "the fill stays inside its box")
    # A line, then text below it in the pen's colour (the default).
    check(line[1][28:34] == "██████" and run.cell(34, 1)[0] == " ", f"the line: {line[1]!r}")
    check(line[2][28:30] == "hi", f"the text after the line: {line[2]!r}")
    # A rotated text is drawn as it is.
    check(line[4][29:32] == "rot", f"the rotated text: {line[4]!r}")
    # A circle's four extreme points: twice as wide as high around its centre (6, 3) of the face at 0x7.
    for x, y in ((2, 10), (10, 10), (6, 8), (6, 12)):
        check(run.cell(x, y) [0:2] == ("█", "46"), f"the circle at {x}x{y}:\n" + "\n".join(line[7:14]))
    check(run.cell(6, 10)[0] == " " and run.cell(1, 10)[0] == " " and run.cell(11, 10)[0] == " ",
          "the circle's centre and outside are empty")
    # A line in a face at an offset is drawn from that face's corner.
    check(line[9][21:25] == "████" and line[9][20] == " " and line[9][25] == " ", f"the offset line: {line[9]!r}")
    check(run.cell(21, 9)[1:] == ("196", "18"), f"red on the face's navy: {text[9][21]}")
    # A rich-text face: its style runs count characters, a wide one among them.
    check(line[6][28:] == "bold 漢 red", f"the rich text: {line[6]!r}")
    styled = run.term.screen(escapes=True).split("\n")[run.top + 6]
    check(re.search(r"\x1b\[[0-9;]*1[;m]bold", styled) is not None, f"bold in SGR 1: {styled!r}")
    check(re.search(r"38;5;196m(\x1b\[[0-9;]*m)*red", styled) is not None and "38;5;196m" not in styled[:styled.index("red") - 10],
          f"only red in red: {styled!r}")
    run.escape()
    term.wait_text("after view")


def case_error_prints_once(term, xol):
    run = Run(term, xol, "error")
    term.wait_text("DRAW - invalid input at: [frobnicate line 0x0 1x1]")
    check("*** Where: draw" in term.screen(), f"the report names the drawing:\n{term.screen()}")
    lines = term.lines()
    frame = row_of(lines, "draw cells") + 1
    check(lines[frame].startswith("┌───┐"), f"drawn up to the failing command:\n{term.screen()}")
    # The loop goes on: keys reach the window's actor, and redraws do not print the error again.
    for key in "mxmm":
        term.type(key)
    run.wait_log("key #\"m\"")
    term.wait_text("note 3")
    term.settle()
    reports = term.screen().count("DRAW - invalid input at:")
    check(reports == 1, f"the error printed once:\n{term.screen()}")
    check(row_of(term.lines(), "note 3") > row_of(term.lines(), "DRAW - invalid input"),
          f"the window below the report:\n{term.screen()}")
    # Its draw set again: the error is printed once more, then the window goes on.
    term.type("r")
    term.wait_for(lambda screen: screen.count("DRAW - invalid input at:") == 2)
    term.type("m")
    term.wait_text("note 4")
    term.settle()
    check(term.screen().count("DRAW - invalid input at:") == 2, f"once for the new block:\n{term.screen()}")
    run.escape()
    check(run.log()[-2] == "after view", f"the script goes on after the window: {run.log()}")


CASES = [case_cells, case_error_prints_once]


def main():
    return run_suite(CASES)


if __name__ == "__main__":
    sys.exit(main())
