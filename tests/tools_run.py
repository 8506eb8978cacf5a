#!/usr/bin/env python3
"""tools/run on a machine that lacks packages and a build: it must show its progress (the packages being
installed, then the build's progress lines) on standard error, and leave standard output to the program.

Usage: tools_run.py TOP

A copy of tools/run and tools/setup runs in a scratch tree whose build/release/xol is a stand-in, with
stand-ins for dpkg-query (every package missing), sudo, apt-get, cmake and ninja first on PATH, so that
nothing is installed or built for real.
"""
import os
import shutil
import stat
import subprocess
import sys
import tempfile

STANDINS = {
    # Every package is missing.
    "dpkg-query": "#!/bin/sh\nexit 1\n",
    "sudo": '#!/bin/sh\nexec "$@"\n',
    # apt's own lines, as apt-get install -q writes them.
    "apt-get": """#!/bin/sh
if [ "$1" = update ]; then exit 0; fi
for package in "$@"; do
    case "$package" in -*|install) ;; *) echo "Unpacking $package (1.0) ..."; echo "Setting up $package (1.0) ...";; esac
done
""",
    # Configuring says nothing of interest; the build prints ninja's progress lines.
    "cmake": """#!/bin/sh
if [ "$1" = --build ]; then
    echo "[1/2] Building CXX object runtime/CMakeFiles/xol_runtime.dir/cell.cpp.o"
    echo "[2/2] Linking CXX executable xol"
else
    echo "-- Configuring done"
fi
""",
    "ninja": '#!/bin/sh\necho "[1/2] g++ -c cell.cpp"\n',
}


def executable(path, text):
    with open(path, "w") as file:
        file.write(text)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)


def main():
    top = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        tree = os.path.join(folder, "tree")
        os.makedirs(os.path.join(tree, "tools"))
        os.makedirs(os.path.join(tree, "build", "release"))
        for name in ("run", "setup"):
            shutil.copy(os.path.join(top, "tools", name), os.path.join(tree, "tools", name))
        executable(os.path.join(tree, "build", "release", "xol"), '#!/bin/sh\necho "program output $*"\n')
        standins = os.path.join(folder, "bin")
        os.makedirs(standins)
        for name, text in STANDINS.items():
            executable(os.path.join(standins, name), text)
        env = dict(os.environ, PATH=standins + os.pathsep + os.environ.get("PATH", ""))
        process = subprocess.run([os.path.join(tree, "tools", "run"), "a1"], capture_output=True, text=True,
                                 env=env, timeout=120)
    failures = []
    if process.returncode != 0:
        failures.append(f"status {process.returncode}")
    if process.stdout != "program output a1\n":
        failures.append(f"standard output is not the program's alone: {process.stdout!r}")
    for expected in ("Setting up tmux (1.0) ...", "Setting up libpng-dev (1.0) ...", "[1/2] Building CXX object",
                     "[2/2] Linking CXX executable xol"):
        if expected not in process.stderr:
            failures.append(f"progress lacks {expected!r}")
    if process.stderr.find("Setting up") > process.stderr.find("[1/2]"):
        failures.append("the build's progress comes before the packages")
    for failure in failures:
        print("FAIL", failure)
    if failures:
        print("standard error:\n" + process.stderr)
        return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
