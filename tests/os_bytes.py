#!/usr/bin/env python3
"""Bytes that are not UTF-8 where the OS hands text over: a script path and an argument in Latin-1, an
environment value, file names in a folder (written at test time: no source file keeps such names). The
script must run, and every such text must name the same thing when it goes back to the OS.

Usage: os_bytes.py --interpreter XOL
"""
import argparse
import os
import subprocess
import sys
import tempfile

# Prints one line per check; the names themselves are never printed, only what they reach.
SCRIPT = r"""Xol [title: "Text from the OS that is not UTF-8"]

print "ran"
print exists? system/options/script
arg: system/options/args/1
print length? arg
print to logic! find system/script/args arg
write to-xol-file arg "made"
print call/wait/shell rejoin ["test -f " arg]

; Every name the listing gives reaches its file: read it, then delete it.
foreach name read %listed/ [
    file: append copy %listed/ name
    prin [exists? file  mold read file  delete file ""]
]
print ""

set-env "XOL_COPY" get-env "XOL_BYTES"
print call/wait/shell {test "$XOL_COPY" = "$XOL_BYTES"}
print equal? get-env "XOL_BYTES" select list-env "XOL_BYTES"
"""

EXPECTED = """ran
true
4
true
0
true "ff" true true "ok" true true "bom" true 
0
true
"""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--interpreter", required=True)
    interpreter = os.path.abspath(parser.parse_args().interpreter)
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        top = os.fsencode(folder)
        script = os.path.join(top, b"scr\xe9.xol")
        with open(script, "wb") as file:
            file.write(SCRIPT.encode())
        listed = os.path.join(top, b"listed")
        os.mkdir(listed)
        # A stray byte, a name that starts with what a byte-order mark is, and a plain name.
        for name, content in ((b"a\xff.txt", b"ff"), (b"\xef\xbb\xbfbom.txt", b"bom"), (b"ok.txt", b"ok")):
            with open(os.path.join(listed, name), "wb") as file:
                file.write(content)
        env = dict(os.environb, HOME=top, TZ=b"UTC", XOL_BYTES=b"v\xfe\xc3")
        env.pop(b"XDG_CACHE_HOME", None)
        process = subprocess.run([os.fsencode(interpreter), script, b"caf\xe9"], capture_output=True, env=env,
                                 cwd=top, timeout=120)
        output = process.stdout.decode("utf-8", errors="backslashreplace")
        if process.returncode != 0:
            failures.append(f"status {process.returncode}")
        if output != EXPECTED:
            failures.append(f"output {output!r}, expected {EXPECTED!r}")
        if process.stderr:
            failures.append(f"standard error {process.stderr!r}")
        made = os.path.join(top, b"caf\xe9")
        if not os.path.exists(made) or open(made, "rb").read() != b"made":
            failures.append("the argument did not name the file written")
        if os.listdir(listed):
            failures.append(f"left in the listed folder: {os.listdir(listed)!r}")
    for failure in failures:
        print("FAIL", failure)
    if not failures:
        print("passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
