#!/usr/bin/env python3
"""Fails on an external function of the program that no other file of the program references.

    tools/check_dead_code.py BUILD_FOLDER

Reads, with nm, the objects the xol program is linked from (the libraries under BUILD_FOLDER and the
program's own objects; tests, benchmarks and tools are not the program) and lists every function defined
with external linkage that no other object refers to. Such a function is either never called, or called
only in its own file, where internal linkage (an anonymous namespace) lets the compiler's unused-function
warning catch it once its last caller goes. A function only tests call is not the program's: it goes, or
moves to the test. The exception is a module's `harness` namespace: the few entry points that tests, fuzz
targets, benchmarks and tools need to run the runtime outside the console (set it up, reset it, capture
what it prints), which the program itself has no use for.
"""

import subprocess
import sys
from pathlib import Path

# The program's libraries, by their folder in the build, and the program's own objects.
LIBRARIES = [
    "runtime/platform/libxol_platform.a",
    "runtime/libxol_runtime.a",
    "datatypes/libxol_datatypes.a",
    "xolbin/libxol_xolbin.a",
    "interpreter/libxol_interpreter.a",
    "console/libxol_console.a",
    "view/libxol_view.a",
    "app/libxol_app.a",
]
PROGRAM_OBJECTS = "app/CMakeFiles/xol.dir"

# Entries the platform, the C++ runtime or the sanitizers' runtime call by name.
CALLED_BY_NAME = {"main", "__asan_default_options"}

# The namespace of entry points kept for tests, fuzz targets, benchmarks and tools.
HARNESS = "::harness::"


def symbols(paths):
    """(defined, referenced): defined maps each external function to its object; referenced maps each
    symbol to the objects that refer to it."""
    output = subprocess.run(
        ["nm", "-A", "-g", "--no-sort", *map(str, paths)], check=True, capture_output=True, text=True
    ).stdout
    defined = {}
    referenced = {}
    for line in output.splitlines():
        # "library.a:object.o:ADDRESS T name", or "library.a:object.o: U name" for a reference.
        fields = line.split()
        if len(fields) != 3:
            continue
        place = fields[0].rsplit(":", 1)[0]
        if fields[1] == "T":
            defined[fields[2]] = place
        elif fields[1] == "U":
            referenced.setdefault(fields[2], set()).add(place)
    return defined, referenced


def demangled(names):
    if not names:
        return []
    result = subprocess.run(["c++filt"], input="\n".join(names), check=True, capture_output=True, text=True)
    return result.stdout.splitlines()


def main():
    arguments = sys.argv[1:]
    if len(arguments) != 1:
        sys.exit("usage: check_dead_code.py BUILD_FOLDER")
    build = Path(arguments[0])
    paths = [build / library for library in LIBRARIES]
    paths += sorted((build / PROGRAM_OBJECTS).rglob("*.o"))
    missing = [str(path) for path in paths if not path.exists()]
    if missing or len(paths) == len(LIBRARIES):
        sys.exit(f"check_dead_code.py: build the xol program first; missing: {' '.join(missing) or PROGRAM_OBJECTS}")
    defined, referenced = symbols(paths)
    # By demangled name: a constructor or destructor is defined under two symbols (complete and base
    # object) that are one function, and another file may name either.
    defined_names = sorted(defined)
    defined_text = dict(zip(defined_names, demangled(defined_names)))
    referenced_names = sorted(referenced)
    referencing = {}
    for name, text in zip(referenced_names, demangled(referenced_names)):
        referencing.setdefault(text, set()).update(referenced[name])
    readable = {}
    for name, place in defined.items():
        text = defined_text[name]
        if name in CALLED_BY_NAME or HARNESS in text:
            continue
        if not (referencing.get(text, set()) - {place}):
            readable.setdefault(text, name)
    for text in sorted(readable):
        print(f"{Path(defined[readable[text]]).name}: {text}")
    if readable:
        sys.exit(
            f"check_dead_code.py: {len(readable)} external functions are referenced from no other file of the"
            " program: remove them, or give those used in their own file internal linkage"
        )
    print(f"check_dead_code.py: every one of the {len(defined)} external functions is referenced from another file")


if __name__ == "__main__":
    main()
