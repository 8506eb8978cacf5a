#!/usr/bin/env python3
"""Image files made here, read by the interpreter and by an independent decoder (Debian's python3-pil).

PNG: every colour type at every bit depth it allows, plain and interlaced, some with a transparency chunk and
with gAMA chunks of several values, written byte by byte (zlib and struct), so the expected samples are known
exactly. The interpreter must give the file's own samples (16 bits rounded to 8, grey and palettes expanded,
no gamma applied); Pillow must agree with the same expectation, which checks the files themselves.

TIFF grey with alpha: Pillow writes the file (its alpha unassociated); a copy whose ExtraSamples tag says the
alpha is associated (premultiplied) must load un-premultiplied, the first as it stands.

Usage: pillow_oracle.py --interpreter XOL. Skipped (77) when Pillow is missing.
"""
import argparse
import os
import struct
import subprocess
import sys
import tempfile
import zlib

PASS, FAIL, SKIP = 0, 1, 77
SYSTEM_PYTHON = "/usr/bin/python3"  # Debian's, where python3-pil installs

try:
    from PIL import Image
except ImportError:
    Image = None

# ---- PNG files ----------------------------------------------------------------------------------------

GREY, RGB, PALETTE, GREY_ALPHA, RGBA = 0, 2, 3, 4, 6
CHANNELS = {GREY: 1, RGB: 3, PALETTE: 1, GREY_ALPHA: 2, RGBA: 4}
DEPTHS = {GREY: (1, 2, 4, 8, 16), RGB: (8, 16), PALETTE: (1, 2, 4, 8), GREY_ALPHA: (8, 16), RGBA: (8, 16)}
# (x start, y start, x step, y step) of the seven interlace passes.
PASSES = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
GAMMAS = (None, 100000, 45455, 80000)  # gAMA chunk values: none, 1.0, 1/2.2, 0.8


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def packed(samples, depth):
    if depth == 16:
        return struct.pack(">%dH" % len(samples), *samples)
    if depth == 8:
        return bytes(samples)
    out, held, bits = bytearray(), 0, 0
    for sample in samples:
        held, bits = held << depth | sample, bits + depth
        if bits == 8:
            out.append(held)
            held, bits = 0, 0
    if bits:
        out.append(held << (8 - bits))
    return bytes(out)


def stored_rows(samples, width, height, depth, interlaced):
    """The filtered rows (filter 0) of the samples, samples[y][x] a tuple of channels."""
    out = bytearray()
    for x0, y0, dx, dy in PASSES if interlaced else [(0, 0, 1, 1)]:
        columns = range(x0, width, dx)
        if not columns:
            continue
        for y in range(y0, height, dy):
            out += b"\0" + packed([c for x in columns for c in samples[y][x]], depth)
    return bytes(out)


def sample(x, y, channel, depth, salt):
    """A spread of values that reaches both ends of the range."""
    value = (x * 7919 + y * 104729 + channel * 1299709 + salt * 15485863) * 2654435761 >> 7
    if (x + y + channel) % 11 == 0:
        return 0
    if (x + y + channel) % 13 == 0:
        return (1 << depth) - 1
    return value % (1 << depth)


def to_8(value, depth):
    if depth == 16:
        return (value * 255 + 32767) // 65535
    return value * 255 // ((1 << depth) - 1)


def png_case(index, colour_type, depth, interlaced, width, height):
    """The file's bytes and its expected pixels as (R, G, B, A) tuples, row by row."""
    channels = CHANNELS[colour_type]
    samples = [[tuple(sample(x, y, c, depth, index) for c in range(channels)) for x in range(width)]
               for y in range(height)]
    chunks = [chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, int(interlaced)))]
    gamma = GAMMAS[index % len(GAMMAS)]
    if gamma:
        chunks.append(chunk(b"gAMA", struct.pack(">I", gamma)))
    # Transparency for the types that take a chunk, in the interlaced files: the colour of the first pixel.
    transparent = interlaced and colour_type in (GREY, RGB, PALETTE)
    palette = []
    if colour_type == PALETTE:
        palette = [(sample(i, 1, 0, 8, index), sample(i, 2, 1, 8, index), sample(i, 3, 2, 8, index))
                   for i in range(1 << depth)]
        chunks.append(chunk(b"PLTE", bytes(c for entry in palette for c in entry)))
    alphas = []
    if transparent and colour_type == PALETTE:
        # Fewer alphas than entries: the rest are opaque.
        alphas = [sample(i, 5, 3, 8, index) for i in range(max(1, len(palette) // 2))]
        chunks.append(chunk(b"tRNS", bytes(alphas)))
    elif transparent:
        chunks.append(chunk(b"tRNS", struct.pack(">%dH" % channels, *samples[0][0])))
    chunks.append(chunk(b"IDAT", zlib.compress(stored_rows(samples, width, height, depth, interlaced))))
    chunks.append(chunk(b"IEND", b""))

    expected = []
    for row in samples:
        for value in row:
            if colour_type == PALETTE:
                index_value = value[0]
                red, green, blue = palette[index_value]
                alpha = alphas[index_value] if index_value < len(alphas) else 255
            else:
                colour = [to_8(v, depth) for v in value]
                if colour_type in (GREY, GREY_ALPHA):
                    colour = [colour[0]] * 3 + colour[1:]
                red, green, blue = colour[:3]
                alpha = colour[3] if len(colour) == 4 else 255
                if transparent and value == samples[0][0]:
                    alpha = 0
            expected.append((red, green, blue, alpha))
    return b"\x89PNG\r\n\x1a\n" + b"".join(chunks), expected


def png_cases():
    cases, index = [], 0
    for colour_type, depths in DEPTHS.items():
        for depth in depths:
            for interlaced in (False, True):
                # Odd sizes leave the interlace passes partial and the packed rows with spare bits.
                width, height = ((13, 11), (1, 1), (6, 9))[index % 3] if interlaced else (13, 11)
                name = "png-type%d-depth%d-%s-%dx%d" % (colour_type, depth, "interlaced" if interlaced else "plain",
                                                         width, height)
                data, expected = png_case(index, colour_type, depth, interlaced, width, height)
                cases.append((name + ".png", data, width, height, expected, depth == 16))
                index += 1
    return cases


# ---- TIFF files ---------------------------------------------------------------------------------------

EXTRA_SAMPLES = 338
ASSOCIATED_ALPHA = 1

# Grey and alpha pairs; where grey <= alpha they are also valid premultiplied samples.
GREY_ALPHA_PIXELS = [(84, 3), (2, 3), (100, 128), (0, 0), (255, 255), (60, 200), (200, 255), (7, 9)]


def with_extra_samples(data, kind):
    """A little-endian TIFF whose first directory's ExtraSamples entry (one SHORT) is set to `kind`."""
    data = bytearray(data)
    assert data[:4] == b"II*\0"
    directory = struct.unpack_from("<I", data, 4)[0]
    count = struct.unpack_from("<H", data, directory)[0]
    for entry in range(directory + 2, directory + 2 + 12 * count, 12):
        tag, kind_of_field, values = struct.unpack_from("<HHI", data, entry)
        if tag == EXTRA_SAMPLES:
            assert kind_of_field == 3 and values == 1
            struct.pack_into("<H", data, entry + 8, kind)
            return bytes(data)
    raise AssertionError("no ExtraSamples entry")


def unpremultiplied(grey, alpha):
    return 0 if alpha == 0 else min(255, round(grey * 255 / alpha))


def tiff_cases(folder):
    """Pillow's grey and alpha file and its associated twin, with the pixels each must load as."""
    image = Image.new("LA", (len(GREY_ALPHA_PIXELS), 1))
    image.putdata(GREY_ALPHA_PIXELS)
    path = os.path.join(folder, "grey-unassociated.tif")
    image.save(path)
    with open(path, "rb") as f:
        straight = f.read()
    theirs = list(Image.open(path).convert("RGBA").getdata())
    associated = [(unpremultiplied(g, a),) * 3 + (a,) for g, a in GREY_ALPHA_PIXELS]
    width = len(GREY_ALPHA_PIXELS)
    return [("grey-unassociated.tif", straight, width, 1, theirs, False),
            ("grey-associated.tif", with_extra_samples(straight, ASSOCIATED_ALPHA), width, 1, associated, False)]


# ---- The readers ----------------------------------------------------------------------------------------

def pillow_pixels(path):
    """Pillow's reading as (R, G, B, A) tuples, and whether its alphas count. Its 16-bit grey keeps all 16
    bits (mode I), which are scaled here, and its transparency value is applied here; its other 16-bit modes
    keep the high byte, within 1 of the rounded value, which leaves a 16-bit RGB transparency value nothing to
    compare with."""
    image = Image.open(path)
    image.load()
    transparency = image.info.get("transparency")
    if image.mode == "I":
        return [(to_8(v, 16),) * 3 + (0 if v == transparency else 255,) for v in image.getdata()], True
    sixteen_bit_key = image.mode == "RGB" and isinstance(transparency, tuple) and max(transparency) > 255
    return list(image.convert("RGBA").getdata()), not sixteen_bit_key


def interpreter_pixels(interpreter, folder, names):
    """The interpreter's reading of each file: its size and its pixels as (R, G, B, A) tuples."""
    script = os.path.join(folder, "read.xol")
    with open(script, "w", encoding="utf-8") as f:
        f.write("Xol []\nforeach file [%s] [\n" % " ".join('%"' + n + '"' for n in names))
        f.write("    image: load file\n")
        f.write("    print [file image/size enbase/base image/argb 16]\n]\n")
    result = subprocess.run([interpreter, script], cwd=folder, stdin=subprocess.DEVNULL, capture_output=True,
                            timeout=600)
    if result.returncode != 0 or result.stderr:
        raise RuntimeError("the interpreter failed: %r %r" % (result.stdout[-2000:], result.stderr[-2000:]))
    read = {}
    for line in result.stdout.decode().splitlines():
        name, size, data = line.split(" ")
        width, height = (int(n) for n in size.split("x"))
        raw = bytes.fromhex(data)
        # image/argb is B, G, R, A in memory order, A the opacity.
        read[name] = (width, height, [(raw[i + 2], raw[i + 1], raw[i], raw[i + 3]) for i in range(0, len(raw), 4)])
    return read


def differences(ours, theirs, tolerance, alphas=True):
    """The first few pixels that differ by more than the tolerance on a channel (alphas left out when they do
    not count); transparent pixels agree whatever their colour."""
    found = []
    channels = 4 if alphas else 3
    for i, (a, b) in enumerate(zip(ours, theirs)):
        if alphas and a[3] == 0 and b[3] == 0:
            continue
        if any(abs(x - y) > tolerance for x, y in zip(a[:channels], b[:channels])):
            found.append("pixel %d: %s, expected %s" % (i, a, b))
    if len(ours) != len(theirs):
        found.append("%d pixels, expected %d" % (len(ours), len(theirs)))
    return found[:3]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--interpreter", required=True)
    arguments = parser.parse_args()
    if Image is None:
        if os.path.realpath(sys.executable) != os.path.realpath(SYSTEM_PYTHON) and os.access(SYSTEM_PYTHON, os.X_OK):
            os.execv(SYSTEM_PYTHON, [SYSTEM_PYTHON] + sys.argv)
        print("skipped: Debian's python3-pil is not installed (tools/setup installs it)")
        return SKIP

    failures = []
    with tempfile.TemporaryDirectory() as folder:
        cases = png_cases()
        tiffs = tiff_cases(folder)
        for name, data, *_ in cases + tiffs:
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
        read = interpreter_pixels(arguments.interpreter, folder, [case[0] for case in cases + tiffs])
        for name, data, width, height, expected, _ in tiffs:
            # Pillow reads the first as it stands, and does not read the second: the expectation is its
            # reading of the first, un-premultiplied here.
            for problem in differences(read[name][2], expected, 1):
                failures.append("%s, ours: %s" % (name, problem))
        for name, data, width, height, expected, sixteen in cases:
            width_read, height_read, ours = read[name]
            if (width_read, height_read) != (width, height):
                failures.append("%s: read as %dx%d" % (name, width_read, height_read))
            for problem in differences(ours, expected, 0):
                failures.append("%s, ours: %s" % (name, problem))
            theirs, alphas = pillow_pixels(os.path.join(folder, name))
            for problem in differences(theirs, expected, 1 if sixteen else 0, alphas):
                failures.append("%s, Pillow's: %s" % (name, problem))
    for failure in failures:
        print(failure)
    print("%d files, %d problems" % (len(cases) + len(tiffs), len(failures)))
    return FAIL if failures else PASS


if __name__ == "__main__":
    sys.exit(main())
