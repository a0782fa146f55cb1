#!/usr/bin/env python3
"""Splits the application's .ico into the raw RT_ICON / RT_GROUP_ICON data and
writes a resource script that stores them under fixed ids.

windres's ICON statement numbers the images itself and keeps the file's order;
the executable needs ids 1..6 in ascending size under group 32512, so the
resources are written explicitly instead.

usage: split_icon.py ICON.ico OUT_DIR
"""
import struct
import sys
from pathlib import Path

SIZES = (16, 32, 48, 64, 128, 256)
GROUP_ID = 32512
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def fail(message):
    sys.exit(f"split_icon: {message}")


def read_images(data):
    if len(data) < 6:
        fail("file too short")
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    if reserved != 0 or kind != 1:
        fail("not an icon file")
    images = []
    for i in range(count):
        offset = 6 + 16 * i
        if offset + 16 > len(data):
            fail("directory truncated")
        w, h, _colors, _res, _planes, _bpp, size, start = struct.unpack_from("<BBBBHHII", data, offset)
        body = data[start : start + size]
        if len(body) != size:
            fail(f"image {i} truncated")
        if not body.startswith(PNG_SIGNATURE) or body[12:16] != b"IHDR":
            fail(f"image {i} is not a PNG")
        png_w, png_h, depth, colour = struct.unpack_from(">IIBB", body, 16)
        dir_w, dir_h = w or 256, h or 256
        if (png_w, png_h) != (dir_w, dir_h) or png_w != png_h:
            fail(f"image {i}: directory says {dir_w}x{dir_h}, PNG is {png_w}x{png_h}")
        if depth != 8 or colour != 6:
            fail(f"image {i}: PNG is not 8-bit RGBA")
        images.append((png_w, body))
    images.sort(key=lambda image: image[0])
    if tuple(size for size, _ in images) != SIZES:
        fail(f"expected sizes {SIZES}, found {tuple(s for s, _ in images)}")
    return images


def main():
    if len(sys.argv) != 3:
        fail("usage: split_icon.py ICON.ico OUT_DIR")
    source, out = Path(sys.argv[1]), Path(sys.argv[2])
    images = read_images(source.read_bytes())
    out.mkdir(parents=True, exist_ok=True)

    group = struct.pack("<HHH", 0, 1, len(images))
    lines = ["// Generated from the application icon; do not edit.", "LANGUAGE 0x09, 0x01", ""]
    for ident, (size, body) in enumerate(images, start=1):
        name = out / f"icon_{ident}.png"
        name.write_bytes(body)
        # 256 is stored as 0 in the one-byte width and height.
        side = 0 if size == 256 else size
        group += struct.pack("<BBBBHHIH", side, side, 0, 0, 1, 32, len(body), ident)
        lines.append(f'{ident} 3 "{name.resolve().as_posix()}"')
    (out / "icon_group.bin").write_bytes(group)
    lines.append(f'{GROUP_ID} 14 "{(out / "icon_group.bin").resolve().as_posix()}"')
    (out / "icons.rc").write_text("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
