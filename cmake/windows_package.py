#!/usr/bin/env python3
"""Writes the portable archive of the Windows program, the same bytes on
every build of the same files: entries in the order given, each with a fixed
time stamp (1980-01-01 00:00, the earliest a zip can hold), fixed
permissions, no extra fields, deflated at level 9.

usage: windows_package.py <archive.zip> <folder in the archive> <file>...
       windows_package.py --notepad <text.txt> <out.txt>

--notepad writes a UTF-8 text file the way every Notepad reads it: with a
byte-order mark and CRLF line ends.
"""

import os
import sys
import zipfile

STAMP = (1980, 1, 1, 0, 0, 0)


def notepad_text(source, target):
    with open(source, encoding="utf-8") as f:
        text = f.read().lstrip("\ufeff")
    lines = text.replace("\r\n", "\n").split("\n")
    partial = target + ".partial"
    with open(partial, "wb") as out:
        out.write(b"\xef\xbb\xbf" + "\r\n".join(lines).encode("utf-8"))
    os.replace(partial, target)


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--notepad":
        notepad_text(sys.argv[2], sys.argv[3])
        return
    if len(sys.argv) < 4:
        raise SystemExit(__doc__)
    archive, folder, files = sys.argv[1], sys.argv[2], sys.argv[3:]
    partial = archive + ".partial"
    with zipfile.ZipFile(partial, "w") as out:
        for path in files:
            info = zipfile.ZipInfo(f"{folder}/{os.path.basename(path)}", date_time=STAMP)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3  # Unix, so the permissions below are read
            info.external_attr = 0o100644 << 16
            with open(path, "rb") as f:
                out.writestr(info, f.read(), compresslevel=9)
    os.replace(partial, archive)


if __name__ == "__main__":
    main()
