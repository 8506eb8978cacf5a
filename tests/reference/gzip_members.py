#!/usr/bin/env python3
"""gzip files made here, of one member and of several joined (as `cat a.gz b.gz` makes them), by Python's gzip
module and by the gzip tool: the interpreter's `decompress ... 'gzip` must give what Python's gzip.decompress
gives, the members' contents joined, and refuse with invalid-data what Python refuses.

Usage: gzip_members.py --interpreter XOL
"""
import argparse
import gzip
import io
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

PASS, FAIL = 0, 1


def payloads(generator):
    """Texts that compress well, random bytes that do not, an empty one, and one past a stored block's size."""
    words = [b"alpha", b"beta", b"gamma", b"\n", b" ", b"delta"]
    yield b"".join(generator.choice(words) for _ in range(3000))
    yield bytes(generator.getrandbits(8) for _ in range(5000))
    yield b""
    yield bytes(generator.getrandbits(8) for _ in range(70000))
    yield b"x" * 100000


def member(data, level=9, name=None, mtime=0):
    """One gzip member; a name sets the header's FNAME field."""
    out = io.BytesIO()
    with gzip.GzipFile(filename=name or "", mode="wb", compresslevel=level, fileobj=out, mtime=mtime) as f:
        f.write(data)
    return out.getvalue()


def with_header_fields(data):
    """A member whose header carries FEXTRA, FNAME, FCOMMENT and FHCRC, written by hand."""
    header = bytearray(b"\x1f\x8b\x08" + bytes([2 | 4 | 8 | 16]) + struct.pack("<I", 0) + b"\x00\x03")
    header += struct.pack("<H", 4) + b"ab\x00\x01" + b"name.txt\x00" + b"a comment\x00"
    header += struct.pack("<H", zlib.crc32(header) & 0xFFFF)
    packer = zlib.compressobj(6, zlib.DEFLATED, -15)
    body = packer.compress(data) + packer.flush()
    return bytes(header) + body + struct.pack("<II", zlib.crc32(data), len(data) & 0xFFFFFFFF)


def reaching_back(previous, data):
    """A member whose matches reach back into `previous`, which it does not hold: compressed against it as a
    preset dictionary."""
    packer = zlib.compressobj(9, zlib.DEFLATED, -15, zdict=previous)
    body = packer.compress(data) + packer.flush()
    return b"\x1f\x8b\x08\0\0\0\0\0\0\x03" + body + struct.pack("<II", zlib.crc32(data), len(data))


def by_the_tool(folder, pieces):
    """The gzip tool's files of the pieces, joined; None when the tool is missing."""
    tool = shutil.which("gzip")
    if not tool:
        return None
    joined = b""
    for i, piece in enumerate(pieces):
        path = os.path.join(folder, "piece%d" % i)
        with open(path, "wb") as f:
            f.write(piece)
        joined += subprocess.run([tool, "-c", "-n", path], check=True, capture_output=True).stdout
    return joined


def cases(folder):
    generator = random.Random(20240601)
    pieces = list(payloads(generator))
    made = [
        ("one", member(pieces[0])),
        ("two", member(pieces[0]) + member(pieces[1], level=1)),
        ("all", b"".join(member(p, level=1 + i % 9, name="p%d" % i, mtime=i) for i, p in enumerate(pieces))),
        ("empty-between", member(pieces[0]) + member(b"") + member(pieces[4])),
        ("header-fields", with_header_fields(pieces[0]) + member(pieces[1])),
        ("zero-padded", member(pieces[0]) + member(pieces[1]) + bytes(7)),
        # Python refuses these: a second member spoilt in its CRC, and bytes after the last member that are
        # neither padding nor a member.
        ("bad-second-crc", member(pieces[0]) + member(pieces[1])[:-8] + b"\0\0\0\0" + member(pieces[1])[-4:]),
        ("garbage-after", member(pieces[0]) + b"not gzip"),
        # Each member's matches stay within its own output.
        ("reaching-back", member(pieces[0]) + reaching_back(pieces[0], pieces[0])),
    ]
    tool = by_the_tool(folder, pieces)
    if tool is not None:
        made.append(("tool", tool))
    return made


def expected_of(data):
    try:
        return gzip.decompress(data)
    except (OSError, EOFError, zlib.error):
        return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--interpreter", required=True)
    arguments = parser.parse_args()
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        made = cases(folder)
        for name, data in made:
            with open(os.path.join(folder, name + ".gz"), "wb") as f:
                f.write(data)
        script = os.path.join(folder, "read.xol")
        with open(script, "w", encoding="utf-8") as f:
            f.write("Xol []\nforeach [stem packed unpacked] [%s] [\n"
                    % " ".join("%s %%%s.gz %%%s.out" % (name, name, name) for name, _ in made))
            f.write("    e: try [write/binary unpacked decompress read/binary packed 'gzip 'written]\n")
            f.write("    print [stem either error? e [e/id] [e]]\n]\n")
        result = subprocess.run([arguments.interpreter, script], stdin=subprocess.DEVNULL, capture_output=True,
                                timeout=600)
        if result.returncode != 0 or result.stderr:
            print("the interpreter failed: %r %r" % (result.stdout[-2000:], result.stderr[-2000:]))
            return FAIL
        answers = dict(line.split(" ", 1) for line in result.stdout.decode().splitlines())
        for name, data in made:
            expected = expected_of(data)
            answer = answers.get(name)
            if expected is None:
                if answer != "invalid-data":
                    failures.append("%s: %s, where Python's gzip refuses it" % (name, answer))
                continue
            if answer != "written":
                failures.append("%s: %s" % (name, answer))
                continue
            with open(os.path.join(folder, name + ".out"), "rb") as f:
                ours = f.read()
            if ours != expected:
                failures.append("%s: %d bytes differ from Python's %d" % (name, len(ours), len(expected)))
    for failure in failures:
        print(failure)
    print("%d files, %d problems" % (len(made), len(failures)))
    return FAIL if failures else PASS


if __name__ == "__main__":
    sys.exit(main())
