#!/usr/bin/env python3
"""Turns an X window dump (xwd, 24/32 bits a pixel, TrueColor) into a PNG.

Used by ui-session.sh for screenshots without ImageMagick, on the frame
buffer Xvfb keeps in that format (-fbdir):
    python3 scripts/xwd2png.py OUT.png < FBDIR/Xvfb_screen0
"""
import struct
import sys
import zlib


def main() -> int:
    data = sys.stdin.buffer.read()
    fields = struct.unpack(">25I", data[:100])
    header_size, _version, _fmt, _depth, width, height = fields[:6]
    byte_order, bpp, bpl = fields[7], fields[11], fields[12]
    masks = fields[14:17]
    ncolors = fields[19]
    if bpp not in (24, 32):
        print(f"xwd2png: {bpp} bits a pixel are not supported", file=sys.stderr)
        return 1
    pix = data[header_size + ncolors * 12:]
    step = bpp // 8
    shifts = [(m & -m).bit_length() - 1 for m in masks]
    rows = bytearray()
    for y in range(height):
        line = pix[y * bpl:y * bpl + width * step]
        rows.append(0)
        for x in range(0, len(line), step):
            v = int.from_bytes(line[x:x + step], "little" if byte_order == 0 else "big")
            rows += bytes(((v & m) >> s) & 0xFF for m, s in zip(masks, shifts))
    png = b"\x89PNG\r\n\x1a\n"

    def chunk(tag: bytes, body: bytes) -> bytes:
        return struct.pack(">I", len(body)) + tag + body + struct.pack(">I", zlib.crc32(tag + body))

    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 6))
    png += chunk(b"IEND", b"")
    with open(sys.argv[1], "wb") as out:
        out.write(png)
    return 0


if __name__ == "__main__":
    sys.exit(main())
