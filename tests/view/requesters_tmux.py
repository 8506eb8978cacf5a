#!/usr/bin/env python3
"""alert, the terminal's requesters and help on an image in a real terminal: xol runs
tests/fixtures/view/requesters_window.xol in a private tmux server's pane, in a folder the test makes; the test
types keys, reads the screen (with its SGR where frames change colour) and the fixture's log.

Usage: requesters_tmux.py --xol XOL [--only NAME]

The alert runs at 80x24, the requesters at 80x24 and 100x40. help on an image, typed at the console, shows
it in a window until Escape brings the prompt back. The terminal's modes (stty -g) are the same
after every run. Exits 77 (skipped) when tmux is missing.
"""
import os
import re
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "console"))
from terminal_tmux import ShellRun, row_of, run_suite  # noqa: E402
from editor_tmux import check, interpreter_pid  # noqa: E402

FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "view", "requesters_window.xol")

# The frame colours: white with the focus, coal (64.64.64, palette 238) without.
WHITE = "38;5;231"
COAL = "38;5;238"


class Run(ShellRun):
    """One run of the fixture in a scenario, in the folder `files`, until `shown` is on the screen."""

    def __init__(self, term, xol, scenario, files, shown):
        super().__init__(term, f"X={xol}; F={os.path.abspath(FIXTURE)}", f"$X $F {scenario} $PWD/log {files}")
        term.wait_text(shown)

    def wait_log(self, entry):
        try:
            self.term.wait_for(lambda screen: any(entry in line for line in self.log()))
        except AssertionError as error:
            raise AssertionError(f"{entry!r} not in the log {self.log()}: {error}")

    def ended(self, name, answer=None):
        status, same = self.wait_end()
        check(status == "status=0", f"{name}: {status} {self.log()}")
        check(same, f"{name}: the terminal's modes changed")
        if answer is not None:
            check(f"answer {answer}" in self.log(), f"{name}: the answer is not {answer}: {self.log()}")


def make_files(folder):
    """The folder the requesters show: two folders, one holding a file, and two files."""
    files = os.path.join(folder, "files")
    for name in ("sub1", "sub2"):
        os.makedirs(os.path.join(files, name), exist_ok=True)
    for name in ("a.xol", "b.txt", os.path.join("sub1", "inner.txt")):
        with open(os.path.join(files, name), "w"):
            pass
    return files + "/"


def frame_colour(term, title):
    """The SGR colour of the top left corner of the frame titled `title`."""
    for line in term.screen(escapes=True).split("\n"):
        position = line.find(title)
        if position >= 0:
            colours = re.findall(r"\x1b\[([0-9;]*)m", line[:position])
            found = [colour for colour in colours if colour.startswith("38;")]
            return found[-1] if found else None
    raise AssertionError(f"{title!r} is not on the screen:\n{term.screen()}")


def list_rows(lines, title):
    """The number of rows inside the frame titled `title`."""
    top = row_of(lines, title)
    column = lines[top].index(title) - 1
    bottom = top + 1
    while bottom < len(lines) and lines[bottom][column:column + 1] == "│":
        bottom += 1
    return bottom - top - 1


def case_alert(term, xol, files):
    run = Run(term, xol, "alert", files, "Under window")
    # Each of Enter, Space and Ctrl-O closes the box, the window under it disabled while it is open.
    for opener, message, key in (("a", "Hello alert", "Enter"), ("b", "Sum: 3", "Space"), ("a", "Hello alert", "C-o")):
        term.type(opener)
        term.wait_text(message)
        lines = term.lines()
        check("OK" in lines[row_of(lines, message) + 2], f"the OK button below the message:\n{term.screen()}")
        term.keys(key)
        run.wait_log("alert returned, under enabled: true")
        check(any(line.endswith("under enabled: false") for line in run.log()),
              f"{key}: the window under the box was not disabled: {run.log()}")
        term.wait_for(lambda screen: message not in screen)
        os.remove(os.path.join(term.folder, "log"))
    # Escape closes every window: the box and the one under it.
    term.type("a")
    term.wait_text("Hello alert")
    term.keys("Escape")
    run.ended("Escape")
    term.wait_text("the script ends")


def case_signals_in_a_nested_loop(term, xol, files):
    """SIGTERM, SIGHUP and a fatal signal while an alert (its loop inside the window's) or a requester is open
    give the terminal back."""
    # A fatal signal's status depends on the build (the sanitizers report it and exit 1): any but 0.
    signals = (("SIGTERM", signal.SIGTERM, lambda status: status == "status=143"),
               ("SIGHUP", signal.SIGHUP, lambda status: status == "status=129"),
               ("a fatal signal", signal.SIGSEGV, lambda status: status != "status=0"))
    for scenario, opener, shown in (("alert", "a", "Hello alert"), ("file", None, "Please choose a file:")):
        for name, number, status_ok in signals:
            run = Run(term, xol, scenario, files, "Under window" if opener else shown)
            if opener:
                term.type(opener)
                term.wait_text(shown)
            os.kill(interpreter_pid(term.pane_shell()), number)
            status, same = run.wait_end()
            check(status_ok(status) and same, f"{name} in {scenario}: {status}, modes kept: {same}")


def case_error_and_quit_in_a_nested_loop(term, xol, files):
    """An error while an alert is open (its loop inside the window's) is printed and the box goes on answering
    keys; quit from there ends the script with its status and gives the terminal's modes back."""
    run = Run(term, xol, "alert", files, "Under window")
    term.type("a")
    term.wait_text("Hello alert")
    term.type("e")
    term.wait_text("Math Error")
    term.type("y")
    run.wait_log('key #"y"')
    term.type("x")
    status, same = run.wait_end()
    check(status == "status=3" and same, f"quit with an alert open: {status}, modes kept: {same}")


def file_requester(width, height, rows):
    def case(term, xol, files):
        run = Run(term, xol, "file", files, "Please choose a file:")
        lines = term.lines()
        for text in (files, "Folders", "Files", "../", "sub1/", "sub2/", "a.xol", "b.txt", "Selected:", "Open",
                     "Cancel"):
            row_of(lines, text)
        check(list_rows(lines, " Folders ") == rows and list_rows(lines, " Files ") == rows,
              f"{rows} rows in the lists at {width}x{height}:\n{term.screen()}")
        check(frame_colour(term, " Folders ") == WHITE and frame_colour(term, " Files ") == COAL,
              f"the folders list has the focus: {frame_colour(term, ' Folders ')} {frame_colour(term, ' Files ')}")
        # Into a folder and back by ../: the folder's text and both lists change.
        term.keys("Down", "Enter")
        term.wait_text(files + "sub1/")
        term.wait_text("inner.txt")
        check("sub2/" not in term.screen(), f"the folders of sub1:\n{term.screen()}")
        term.keys("Enter")
        term.wait_text("sub2/")
        check(files + "sub1/" not in term.screen(), f"back in the folder:\n{term.screen()}")
        # Right and Left move the focus between the lists, and the frames' colours with it.
        term.keys("Right")
        term.wait_for(lambda screen: frame_colour(term, " Files ") == WHITE)
        check(frame_colour(term, " Folders ") == COAL, f"the folders' frame without the focus")
        term.keys("Left")
        term.wait_for(lambda screen: frame_colour(term, " Folders ") == WHITE)
        check(frame_colour(term, " Files ") == COAL, f"the files' frame without the focus")
        # Enter on a file puts its name into the field; Open answers the folder joined with it.
        term.keys("Right", "Down", "Enter")
        term.wait_for(lambda screen: re.search(r"Selected:\s+b\.txt", screen))
        term.keys("Tab", "Tab", "Enter")
        run.ended("Open", f"%{files}b.txt")

        # Open with an empty field, Cancel and Escape answer none.
        for name, keys in (("Open empty", ("Right", "Tab", "Tab", "Enter")),
                           ("Cancel", ("Right", "Down", "Enter", "Tab", "Tab", "Tab", "Enter")),
                           ("Escape", ("Escape",))):
            run = Run(term, xol, "file", files, "Please choose a file:")
            term.keys(*keys)
            run.ended(name, "none")
    case.__name__ = f"case_file_requester_{width}x{height}"
    case.size = (width, height)
    return case


def dir_requester(width, height, rows):
    def case(term, xol, files):
        run = Run(term, xol, "dir", files, "Folders")
        lines = term.lines()
        for text in (files, "../", "sub1/", "sub2/", "Selected:", "OK", "Cancel"):
            row_of(lines, text)
        check("a.xol" not in term.screen(), f"no files in the folder requester:\n{term.screen()}")
        check(list_rows(lines, " Folders ") == rows, f"{rows} rows at {width}x{height}:\n{term.screen()}")
        # Into a folder: the folder's text and the field show it; OK answers it.
        term.keys("Down", "Down", "Enter")
        term.wait_for(lambda screen: re.search(r"Selected:\s+" + re.escape(files + "sub2/"), screen))
        term.keys("Tab", "Tab", "Enter")
        run.ended("OK", f"%{files}sub2/")
        for name, keys in (("OK empty", ("Tab", "Tab", "Enter")), ("Cancel", ("Tab", "Tab", "Tab", "Enter")),
                           ("Escape", ("Escape",))):
            run = Run(term, xol, "dir", files, "Folders")
            term.keys(*keys)
            run.ended(name, "none")
    case.__name__ = f"case_dir_requester_{width}x{height}"
    case.size = (width, height)
    return case


def case_help_on_an_image(term, xol, files):
    run = ShellRun(term, f"X={xol}", f"HOME=$PWD $X")
    term.wait_text(">>")
    term.type("img: make image! [6x4 255.0.0] help img")
    term.keys("Enter")
    term.wait_for(lambda screen: "▄▄▄▄▄▄" in screen)
    check("48;5;196" in term.screen(escapes=True), f"the image's red cells:\n{term.screen(escapes=True)!r}")
    check("size:" not in term.screen(), f"the size line instead of the image:\n{term.screen()}")
    term.keys("Escape")
    # Keys typed before the prompt is back would be flushed with the window's input.
    term.wait_for(lambda screen: screen.rstrip().split("\n")[-1] == ">>")
    term.type("print 40 + 2")
    term.keys("Enter")
    term.wait_text("42")
    term.type("quit")
    term.keys("Enter")
    status, same = run.wait_end()
    check(status == "status=0" and same, f"the console's end: {status}, modes the same: {same}")


CASES = [
    case_alert,
    file_requester(80, 24, 9),
    file_requester(100, 40, 20),
    dir_requester(80, 24, 9),
    dir_requester(100, 40, 20),
    case_help_on_an_image,
    case_signals_in_a_nested_loop,
    case_error_and_quit_in_a_nested_loop,
]


def main():
    return run_suite(CASES, setup=lambda folder: (make_files(folder),))


if __name__ == "__main__":
    sys.exit(main())
