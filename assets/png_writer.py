"""Writes 8-bit RGBA PNG files for the scripts that draw the game's small pictures (slot icons,
dialogue portraits). The output is deterministic, so a re-run leaves committed pictures unchanged.
"""
import struct
import zlib


def write_png(path, pixels, width, height):
    """pixels: one row of width * 4 bytes (red, green, blue, alpha) per line, top to bottom."""
    raw = b"".join(b"\x00" + bytes(row) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
