#!/usr/bin/env python3
"""PNG decoding against pictures written here with zlib: every colour type
and bit depth, palettes and colour keys with transparency, every row filter,
Adam7 interlacing. `hxtool image` must give exactly the RGBA rows computed
here (libpng's expansion rules: grey bits replicated, 16-bit samples scaled
to 8 bits with libpng's rounding, a colour key or palette alpha as alpha)."""
import hashlib
import os
import random
import struct
import subprocess
import sys
import tempfile
import zlib

ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def pack_row(samples, depth):
    if depth == 8:
        return bytes(samples)
    if depth == 16:
        return b"".join(struct.pack(">H", s) for s in samples)
    out, acc, bits = bytearray(), 0, 0
    for s in samples:
        acc = (acc << depth) | s
        bits += depth
        if bits == 8:
            out.append(acc)
            acc, bits = 0, 0
    if bits:
        out.append(acc << (8 - bits))
    return bytes(out)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else (b if pb <= pc else c)


def filter_row(kind, row, prev, bpp):
    out = bytearray([kind])
    for i, x in enumerate(row):
        a = row[i - bpp] if i >= bpp else 0
        b = prev[i] if prev else 0
        c = prev[i - bpp] if prev and i >= bpp else 0
        pred = [0, a, b, (a + b) // 2, paeth(a, b, c)][kind]
        out.append((x - pred) & 0xFF)
    return bytes(out)


def encode(width, height, colour, depth, pixels, palette=None, trns=None, interlace=False, rng=None):
    """pixels: rows of tuples of samples (per channel)."""
    bpp = max(1, CHANNELS[colour] * depth // 8)
    passes = ADAM7 if interlace else [(0, 0, 1, 1)]
    raw = bytearray()
    for (x0, y0, dx, dy) in passes:
        xs = list(range(x0, width, dx))
        ys = list(range(y0, height, dy))
        if not xs or not ys:
            continue
        prev = None
        for y in ys:
            samples = [s for x in xs for s in pixels[y][x]]
            row = pack_row(samples, depth)
            raw += filter_row(rng.randrange(5), row, prev, bpp)
            prev = row
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, 1 if interlace else 0))
    if palette is not None:
        out += chunk(b"PLTE", b"".join(bytes(p) for p in palette))
    if trns is not None:
        out += chunk(b"tRNS", trns)
    data = zlib.compress(bytes(raw), 9)
    # IDAT split in two, as encoders do.
    half = len(data) // 2
    out += chunk(b"IDAT", data[:half]) + chunk(b"IDAT", data[half:]) + chunk(b"IEND", b"")
    return out


def to8(v, depth):
    if depth == 16:
        tmp = v >> 8
        tmp += (((v & 0xFF) - tmp + 128) * 65535) >> 24
        return tmp & 0xFF
    return v * (255 // ((1 << depth) - 1))


def expected_rgba(colour, depth, pixels, palette, key):
    out = bytearray()
    for row in pixels:
        for p in row:
            if colour == 3:
                r, g, b = palette[p[0]]
                a = key[p[0]] if key is not None and p[0] < len(key) else 255
                out += bytes((r, g, b, a))
                continue
            if colour in (0, 4):
                v = to8(p[0], depth)
                rgb = (v, v, v)
            else:
                rgb = tuple(to8(s, depth) for s in p[:3])
            if colour in (4, 6):
                a = to8(p[-1], depth)
            elif key is not None and tuple(p) == key:
                a = 0
            else:
                a = 255
            out += bytes(rgb + (a,))
    return bytes(out)


def cases(rng):
    for colour, depths in ((0, (1, 2, 4, 8, 16)), (2, (8, 16)), (3, (1, 2, 4, 8)), (4, (8, 16)), (6, (8, 16))):
        for depth in depths:
            for interlace in (False, True):
                for keyed in (False, True):
                    if keyed and colour in (4, 6):
                        continue
                    w, h = rng.randrange(1, 40), rng.randrange(1, 30)
                    top = (1 << depth) - 1
                    palette, key, trns = None, None, None
                    if colour == 3:
                        palette = [tuple(rng.randrange(256) for _ in range(3)) for _ in range(1 << min(depth, 8))]
                        top = len(palette) - 1
                    pixels = [[tuple(rng.randrange(top + 1) for _ in range(CHANNELS[colour])) for _ in range(w)] for _ in range(h)]
                    if keyed:
                        if colour == 3:
                            key = [rng.randrange(256) for _ in range(rng.randrange(1, len(palette) + 1))]
                            trns = bytes(key)
                        else:
                            key = pixels[0][0]
                            trns = b"".join(struct.pack(">H", s) for s in key)
                    data = encode(w, h, colour, depth, pixels, palette, trns, interlace, rng)
                    name = f"c{colour}_d{depth}_{'i' if interlace else 'p'}{'_t' if keyed else ''}_{w}x{h}"
                    yield name, data, w, h, expected_rgba(colour, depth, pixels, palette, key)


def main():
    if len(sys.argv) != 2 or not os.access(sys.argv[1], os.X_OK):
        print("usage: platform_png_oracle.py HXTOOL")
        return 77
    tool = sys.argv[1]
    rng = random.Random(20240519)
    failures = 0
    count = 0
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "ur0"))
        env = dict(os.environ, QEL_ROOT=root)
        for name, data, w, h, rgba in cases(rng):
            with open(os.path.join(root, "ur0", name + ".png"), "wb") as f:
                f.write(data)
            out = subprocess.run([tool, "image", "ur0:" + name + ".png"], env=env, capture_output=True, text=True, timeout=60)
            want = f"image {w}x{h} sha256 {hashlib.sha256(rgba).hexdigest()}"
            count += 1
            if out.stdout.strip() != want:
                failures += 1
                print(f"FAIL {name}: got {out.stdout.strip()!r} want {want!r}")
    print(f"{count - failures} passed, {failures} failed")
    return 1 if failures or count == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
