#!/usr/bin/env python3
"""Checks what the Windows build ships: bin/ and the portable archive.

usage: package_check.py BUILD_DIR [--same-as OTHER_BUILD_DIR]

bin/ must hold murbo-bingo.exe with Microsoft's x64 WebView2Loader.dll and
the SDK package's licence (WebView2-LICENSE.txt) beside it, both the very
files of the restored package, and README.txt (UTF-8 with a byte-order mark
and CRLF line ends, in Japanese and English: the runtime and where to get
it, extracting before the start, the unsigned build's SmartScreen warning,
the keys, where the game is saved, how to uninstall);
murbo-bingo-<version>-windows-x64.zip must hold exactly those four files, in one folder, in that order, with the same
bytes, fixed time stamps and permissions. --same-as: the archive of a second
build must be byte-identical. Prints "N passed, N failed"; exits 1 on a
failure.
"""
import hashlib
import sys
import zipfile
from pathlib import Path

import pefile

import identity
from checks import Checks

SHIPPED = ["murbo-bingo.exe", "WebView2Loader.dll", "WebView2-LICENSE.txt", "LICENSE.txt",
           "README.txt"]
RUNTIME_PAGE = "https://developer.microsoft.com/en-us/microsoft-edge/webview2/"
IMAGE_FILE_MACHINE_AMD64 = 0x8664
IMAGE_FILE_DLL = 0x2000


def cached(build, name):
    """A value of the build's CMake cache (where the SDK was restored)."""
    for line in (build / "CMakeCache.txt").read_text(errors="replace").splitlines():
        key, _, value = line.partition("=")
        if key.split(":", 1)[0] == name:
            return value
    raise SystemExit(f"package_check: {name} is not in {build}/CMakeCache.txt")


def digest(path):
    return hashlib.sha256(Path(path).read_bytes()).hexdigest()


def check_readme(c, data, identifier):
    c.expect("README.txt starts with the UTF-8 byte-order mark", data.startswith(b"\xef\xbb\xbf"))
    c.expect("README.txt: every line ends in CRLF (no bare LF or CR)",
             data.count(b"\n") > 0 and data.count(b"\n") == data.count(b"\r\n")
             == data.count(b"\r"))
    try:
        text = data.decode("utf-8-sig")
    except UnicodeDecodeError as error:
        c.expect("README.txt is UTF-8", False, str(error))
        return
    japanese, _, english = text.partition("[English]")
    c.expect("README.txt has a Japanese part and an English part",
             "[日本語]" in japanese and english.strip())
    for tag, part, words in (("Japanese", japanese, ("WebView2", "アンインストール", "保存",
                                                     "展開", "SmartScreen", "F11", "Page Down")),
                             ("English", english, ("WebView2", "Uninstall", "saved", "Extract",
                                                   "SmartScreen", "F11", "Page Down"))):
        c.expect(f"README.txt ({tag}): the runtime with where to get it, extracting before "
                 "the start, the unsigned build's SmartScreen warning, the keys, the saved "
                 "game, uninstalling", all(w in part for w in words) and RUNTIME_PAGE in part
                 and f"%LOCALAPPDATA%\\{identifier}" in part, part)


def main(argv):
    args = argv[1:]
    other = None
    if "--same-as" in args:
        i = args.index("--same-as")
        other = Path(args[i + 1])
        del args[i:i + 2]
    if len(args) != 1:
        sys.exit(__doc__)
    build = Path(args[0])
    package_loader = cached(build, "MURBO_WEBVIEW2_LOADER_DLL")
    package_licence = cached(build, "MURBO_WEBVIEW2_LICENSE")
    bin_dir = build / "bin"
    c = Checks()

    loader = bin_dir / "WebView2Loader.dll"
    licence = bin_dir / "WebView2-LICENSE.txt"
    for name in SHIPPED:
        c.expect(f"bin/ has {name}", (bin_dir / name).is_file())
    if loader.is_file():
        c.equal("WebView2Loader.dll is the package's x64 loader", digest(loader),
                digest(package_loader))
        pe = pefile.PE(str(loader), fast_load=True)
        c.expect("WebView2Loader.dll is an x86-64 DLL",
                 pe.FILE_HEADER.Machine == IMAGE_FILE_MACHINE_AMD64
                 and pe.FILE_HEADER.Characteristics & IMAGE_FILE_DLL)
        pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_EXPORT"]])
        exports = {e.name.decode() for e in pe.DIRECTORY_ENTRY_EXPORT.symbols if e.name}
        c.expect("it exports what the program resolves",
                 {"CreateCoreWebView2EnvironmentWithOptions",
                  "GetAvailableCoreWebView2BrowserVersionString"} <= exports)
    if licence.is_file():
        c.equal("WebView2-LICENSE.txt is the package's LICENSE.txt", digest(licence),
                digest(package_licence))

    notice = bin_dir / "LICENSE.txt"
    if notice.is_file():
        text = notice.read_bytes().decode("utf-8-sig", errors="replace")
        c.expect("LICENSE.txt: the MIT licence, the compiled-in nlohmann/json and the loader's "
                 "licence named", all(w in text for w in (
                     "Permission is hereby granted", "Niels Lohmann", "WebView2-LICENSE.txt")), text)

    ident = identity.load(build)
    readme = bin_dir / "README.txt"
    if readme.is_file():
        check_readme(c, readme.read_bytes(), ident["identifier"])

    stem = f"{ident['package_name']}-{ident['version']}-windows-x64"
    archive = build / f"{stem}.zip"
    if not c.expect(f"{archive.name} written", archive.is_file(), str(archive)):
        print(f"{c.passed} passed, {c.failed} failed")
        return 1
    with zipfile.ZipFile(archive) as z:
        infos = z.infolist()
        c.equal("archive entries, in order", [i.filename for i in infos],
                [f"{stem}/{name}" for name in SHIPPED])
        for info in infos:
            name = info.filename.rsplit("/", 1)[-1]
            if (bin_dir / name).is_file():
                c.expect(f"archive's {name} is bin/'s", z.read(info) == (bin_dir / name).read_bytes())
        c.expect("archive time stamps fixed (1980-01-01 00:00)",
                 all(i.date_time == (1980, 1, 1, 0, 0, 0) for i in infos))
        c.expect("archive permissions fixed (rw-r--r--)",
                 all(i.external_attr >> 16 == 0o100644 for i in infos))
        c.expect("archive is sound", z.testzip() is None)
    if other is not None:
        c.expect("a second build writes the same archive bytes",
                 (other / f"{stem}.zip").is_file()
                 and archive.read_bytes() == (other / f"{stem}.zip").read_bytes())
    print(f"{c.passed} passed, {c.failed} failed")
    return 1 if c.failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
