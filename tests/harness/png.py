"""PNG files made from nothing but a pixel function: 8-bit RGBA, written with zlib and struct.

    png.write(path, 48, 56, png.quadrants(RED, GREEN, BLUE, CLEAR))
    python3 png.py OUT.png WIDTH HEIGHT          a logo of four coloured quadrants

A pixel function takes (x, y, width, height) and returns (r, g, b, a), each 0..255.
"""

import struct
import sys
import zlib

RED = (255, 0, 0, 255)
GREEN = (0, 255, 0, 255)
BLUE = (0, 0, 255, 255)
WHITE = (255, 255, 255, 255)
CLEAR = (0, 0, 0, 0)

_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def _chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def _checked_channels(pixel, x, y):
    if len(pixel) != 4 or not all(isinstance(c, int) and 0 <= c <= 255 for c in pixel):
        raise ValueError(f"pixel {x},{y} is {pixel!r}, not four channels of 0..255")
    return pixel


def encode(width, height, pixel):
    """The bytes of a width x height RGBA PNG whose pixel (x, y) is pixel(x, y, width, height)."""
    if width <= 0 or height <= 0:
        raise ValueError(f"a PNG needs a positive size, not {width} x {height}")
    rows = bytearray()
    for y in range(height):
        rows.append(0)  # filter: none
        for x in range(width):
            rows.extend(_checked_channels(pixel(x, y, width, height), x, y))
    # 8 bits per channel, colour type 6 (RGBA), deflate, adaptive filtering, no interlace.
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (_SIGNATURE + _chunk(b"IHDR", header) + _chunk(b"IDAT", zlib.compress(bytes(rows), 9))
            + _chunk(b"IEND", b""))


def write(path, width, height, pixel):
    with open(path, "wb") as out:
        out.write(encode(width, height, pixel))


def solid(colour):
    return lambda x, y, width, height: colour


def quadrants(top_left, top_right, bottom_left, bottom_right):
    """Four quadrants split at the middle (the left and top halves take an odd middle line)."""
    def pixel(x, y, width, height):
        left, top = x < (width + 1) // 2, y < (height + 1) // 2
        if top:
            return top_left if left else top_right
        return bottom_left if left else bottom_right
    return pixel


def decode(data):
    """(width, height, rows of (r, g, b, a)) of a PNG that `encode` writes: 8-bit RGBA with
    filter 0 on every row. Anything else raises ValueError; it is a check, not a general reader."""
    if not data.startswith(_SIGNATURE):
        raise ValueError("not a PNG signature")
    at, chunks = len(_SIGNATURE), {}
    while at < len(data):
        if len(data) - at < 12:
            raise ValueError("a chunk is cut short")
        length, = struct.unpack_from(">I", data, at)
        body = data[at + 4:at + 8 + length]
        crc = data[at + 8 + length:at + 12 + length]
        if len(body) != 4 + length or struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF) != crc:
            raise ValueError(f"chunk {body[:4]!r} is cut short or has a wrong CRC")
        chunks[body[:4]] = chunks.get(body[:4], b"") + body[4:]
        at += 12 + length
    if len(chunks.get(b"IHDR", b"")) != 13 or b"IDAT" not in chunks or b"IEND" not in chunks:
        raise ValueError("a header, pixel data or end chunk is missing")
    width, height, depth, kind, _, _, interlace = struct.unpack(">IIBBBBB", chunks[b"IHDR"])
    if (depth, kind, interlace) != (8, 6, 0):
        raise ValueError("not an 8-bit RGBA PNG without interlacing")
    try:
        raw = zlib.decompress(chunks[b"IDAT"])
    except zlib.error as error:
        raise ValueError(f"pixel data does not inflate: {error}") from None
    stride = 1 + 4 * width
    if len(raw) != stride * height or any(raw[y * stride] != 0 for y in range(height)):
        raise ValueError("pixel data of the wrong size or with a filter")
    rows = [[tuple(raw[y * stride + 1 + 4 * x:y * stride + 5 + 4 * x]) for x in range(width)]
            for y in range(height)]
    return width, height, rows


def main(argv):
    if len(argv) != 4:
        print(f"usage: {argv[0]} OUT.png WIDTH HEIGHT", file=sys.stderr)
        return 2
    write(argv[1], int(argv[2]), int(argv[3]), quadrants(RED, GREEN, BLUE, CLEAR))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
