#!/usr/bin/env python3
"""Checks the header, resources and imports of murbo-bingo.exe.

usage: pe_check.py EXE [--same-as OTHER_EXE]

Prints one line per check and "N passed, N failed" at the end; exits 1 when
any check failed. --same-as also requires the two files to be byte-identical
(two builds of the same sources).
"""
import struct
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

import pefile

import identity
from checks import Checks

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
LANG_EN_US = 1033
ICON_SIZES = (16, 32, 48, 64, 128, 256)
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
# DLLs every Windows system has; nothing of the mingw runtime.
SYSTEM_DLLS = {
    "advapi32.dll", "bcrypt.dll", "comctl32.dll", "gdi32.dll", "kernel32.dll", "msvcrt.dll",
    "ole32.dll", "oleaut32.dll", "shell32.dll", "shlwapi.dll", "user32.dll", "version.dll",
    "ws2_32.dll", "crypt32.dll", "uxtheme.dll", "dwmapi.dll", "shcore.dll",
}
ASM = "{urn:schemas-microsoft-com:asm.v1}"


def resources(pe):
    """{type: {id: {lang: bytes}}}"""
    found = {}
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        return found
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for ident in kind.directory.entries:
            for lang in ident.directory.entries:
                entry = lang.data.struct
                data = pe.get_data(entry.OffsetToData, entry.Size)
                found.setdefault(kind.id, {}).setdefault(ident.id, {})[lang.id] = data
    return found


def check_header(c, pe):
    fh, oh = pe.FILE_HEADER, pe.OPTIONAL_HEADER
    c.equal("machine is x86-64", fh.Machine, 0x8664)
    c.equal("time stamp is zero", fh.TimeDateStamp, 0)
    c.expect("relocations kept (needed for ASLR)", not fh.Characteristics & 0x0001
             and oh.DATA_DIRECTORY[5].Size > 0)
    c.expect("large-address aware", bool(fh.Characteristics & 0x0020))
    c.equal("PE32+ optional header", oh.Magic, 0x20B)
    c.equal("subsystem is Windows GUI", oh.Subsystem, 2)
    c.equal("subsystem version 6.0", (oh.MajorSubsystemVersion, oh.MinorSubsystemVersion), (6, 0))
    c.equal("OS version 6.0", (oh.MajorOperatingSystemVersion, oh.MinorOperatingSystemVersion),
            (6, 0))
    flags = oh.DllCharacteristics
    for bit, name in ((0x0020, "HIGH_ENTROPY_VA"), (0x0040, "DYNAMIC_BASE"),
                      (0x0100, "NX_COMPAT"), (0x8000, "TERMINAL_SERVER_AWARE")):
        c.expect(f"DllCharacteristics has {name}", bool(flags & bit), hex(flags))
    c.equal("stack reserve 1 MiB", oh.SizeOfStackReserve, 1048576)
    c.equal("stack commit 4 KiB", oh.SizeOfStackCommit, 4096)


def check_icons(c, found):
    c.equal("resource types", sorted(found), [RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST])
    icons = found.get(RT_ICON, {})
    c.equal("icon ids", sorted(icons), [1, 2, 3, 4, 5, 6])
    for ident, size in zip(range(1, 7), ICON_SIZES):
        langs = icons.get(ident, {})
        if not c.equal(f"icon {ident} language", sorted(langs), [LANG_EN_US]):
            continue
        data = langs[LANG_EN_US]
        if not c.expect(f"icon {ident} is a PNG", data.startswith(PNG_SIGNATURE)
                        and data[12:16] == b"IHDR"):
            continue
        w, h, depth, colour = struct.unpack_from(">IIBB", data, 16)
        c.equal(f"icon {ident} size", (w, h), (size, size))
        c.equal(f"icon {ident} is 8-bit RGBA", (depth, colour), (8, 6))

    groups = found.get(RT_GROUP_ICON, {})
    c.equal("icon groups", sorted(groups), [32512])
    langs = groups.get(32512, {})
    if not c.equal("icon group language", sorted(langs), [LANG_EN_US]):
        return
    data = langs[LANG_EN_US]
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    c.equal("icon group header", (reserved, kind, count), (0, 1, 6))
    c.equal("icon group length", len(data), 6 + 14 * count)
    for i in range(min(count, 6)):
        w, h, colours, res, planes, bpp, size, ident = struct.unpack_from("<BBBBHHIH", data, 6 + 14 * i)
        side = ICON_SIZES[i] % 256  # 256 is written as 0
        c.equal(f"group entry {i + 1}", (w, h, colours, res, planes, bpp, ident),
                (side, side, 0, 0, 1, 32, i + 1))
        icon = icons.get(ident, {}).get(LANG_EN_US, b"")
        c.equal(f"group entry {i + 1} byte count", size, len(icon))


def version_strings(ident):
    return [
        ("CompanyName", ident["publisher"]),
        ("FileDescription", ident["product_name"]),
        ("FileVersion", ident["version"]),
        ("ProductName", ident["product_name"]),
        ("ProductVersion", ident["version"]),
    ]


def check_version(c, pe, found, ident):
    c.equal("version resource", {k: sorted(v) for k, v in found.get(RT_VERSION, {}).items()},
            {1: [LANG_EN_US]})
    fixed = pe.VS_FIXEDFILEINFO[0]
    major, minor, patch = ident["version_parts"]
    packed = ((major << 16) | minor, patch << 16)
    c.equal(f"fixed file version {major}.{minor}.{patch}.0",
            (fixed.FileVersionMS, fixed.FileVersionLS), packed)
    c.equal(f"fixed product version {major}.{minor}.{patch}.0",
            (fixed.ProductVersionMS, fixed.ProductVersionLS), packed)
    c.equal("fixed flags mask and flags", (fixed.FileFlagsMask, fixed.FileFlags), (0x3F, 0))
    c.equal("fixed OS is VOS_NT_WINDOWS32", fixed.FileOS, 0x40004)
    c.equal("fixed type VFT_APP, subtype 0", (fixed.FileType, fixed.FileSubtype), (1, 0))
    tables, translations = [], []
    for info in pe.FileInfo[0]:
        for table in getattr(info, "StringTable", []):
            entries = [(k.decode(), v.decode()) for k, v in table.entries.items()]
            tables.append((table.LangID.decode(), entries))
        for var in getattr(info, "Var", []):
            translations.append(var.entry)
    c.equal("one string table 000004b0, these strings in this order", tables,
            [("000004b0", version_strings(ident))])
    c.equal("translation 0x0000 0x04B0", translations, [{b"Translation": "0x0000 0x04b0"}])


def check_manifest(c, found):
    c.equal("manifest resource", {k: sorted(v) for k, v in found.get(RT_MANIFEST, {}).items()},
            {1: [LANG_EN_US]})
    data = found.get(RT_MANIFEST, {}).get(1, {}).get(LANG_EN_US)
    if data is None:
        return
    root = ET.fromstring(data)
    c.equal("manifest root", root.tag, ASM + "assembly")
    tags = [element.tag.replace(ASM, "") for element in root.iter()]
    c.equal("manifest holds only the dependency",
            tags, ["assembly", "dependency", "dependentAssembly", "assemblyIdentity"])
    identity = root.find(f"{ASM}dependency/{ASM}dependentAssembly/{ASM}assemblyIdentity")
    c.equal("Common-Controls 6 identity", dict(identity.attrib) if identity is not None else None, {
        "type": "win32",
        "name": "Microsoft.Windows.Common-Controls",
        "version": "6.0.0.0",
        "processorArchitecture": "*",
        "publicKeyToken": "6595b64144ccf1df",
        "language": "*",
    })


def check_imports(c, pe):
    dlls = sorted(entry.dll.decode().lower() for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []))
    c.expect("imports only system DLLs", dlls and set(dlls) <= SYSTEM_DLLS,
             f"{sorted(set(dlls) - SYSTEM_DLLS)} of {dlls}")
    c.expect("no delay-loaded DLLs", not hasattr(pe, "DIRECTORY_ENTRY_DELAY_IMPORT"))


def main(argv):
    if len(argv) not in (2, 4) or (len(argv) == 4 and argv[2] != "--same-as"):
        sys.exit(__doc__)
    c = Checks()
    pe = pefile.PE(argv[1])
    found = resources(pe)
    check_header(c, pe)
    check_icons(c, found)
    # The executable sits in BUILD_DIR/bin, the identity in BUILD_DIR/identity.
    check_version(c, pe, found, identity.load(Path(argv[1]).resolve().parent.parent))
    check_manifest(c, found)
    check_imports(c, pe)
    if len(argv) == 4:
        with open(argv[1], "rb") as first, open(argv[3], "rb") as second:
            c.expect("two builds give the same bytes", first.read() == second.read())
    print(f"{c.passed} passed, {c.failed} failed")
    return 1 if c.failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
