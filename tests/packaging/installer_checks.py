#!/usr/bin/env python3
"""The Windows installer under wine, as a user runs it.

usage: installer_checks.py SETUP.EXE BIN_DIR

Needs DISPLAY (an X server with a window manager) and WINEPREFIX (a fresh
or initialised prefix of its own). In order: a silent install (/S) with no
administrator rights; the program's files (the same bytes as BIN_DIR's), the
Start-menu shortcut with its icon, and the "Apps & features" entry with
version and publisher; the installed program started as the shortcut starts
it, which on this machine without a WebView2 runtime shows its "Error"
dialog and, closed, exits with 101; then a silent uninstall, which removes
the program, its shortcut and its entry, and keeps the data folder with the
saved game. Prints "N passed, N failed" and exits 1 when a check failed.
"""
import getpass
import os
import struct
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "windows"))
import identity  # noqa: E402
from checks import Checks  # noqa: E402

WINE = "/usr/lib/wine/wine64"
# The names the installer was made with: the Windows build's identity.
IDENTITY = identity.load(Path(__file__).resolve().parent.parent.parent / "build" / "windows")
PRODUCT = IDENTITY["product_name"]
IDENTIFIER = IDENTITY["identifier"]
UNINSTALL_KEY = rf"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\{IDENTIFIER}"
SHIPPED = ["murbo-bingo.exe", "WebView2Loader.dll", "WebView2-LICENSE.txt"]
UNINSTALLER = f"Uninstall {PRODUCT}.exe"


def wine(*args, timeout=180):
    return subprocess.run([WINE, *args], capture_output=True, text=True, timeout=timeout,
                          errors="replace")


def settle():
    """Waits until every wine process of the prefix has ended (the uninstaller
    runs on from a copy of itself in the temporary folder)."""
    subprocess.run(["/usr/lib/wine/wineserver", "-w"], timeout=180)


def windows_titled(title):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                         capture_output=True, text=True, timeout=30).stdout
    return out.split()


def registry_values(key):
    """{name: (type, data)} of one key, or None when it does not exist."""
    run = wine("reg", "query", key)
    if run.returncode != 0:
        return None
    values = {}
    for line in run.stdout.splitlines():
        parts = line.strip().split(None, 2)
        if len(parts) >= 2 and parts[1].startswith("REG_"):
            values[parts[0]] = (parts[1], parts[2] if len(parts) > 2 else "")
    return values


def shell_link(path):
    """Target, arguments and icon location of a .lnk (MS-SHLLINK), as far as
    they are written as strings: the LinkInfo's local base path and the
    StringData entries."""
    data = path.read_bytes()
    if len(data) < 76 or struct.unpack_from("<I", data, 0)[0] != 0x4C:
        return None
    flags = struct.unpack_from("<I", data, 20)[0]
    at = 76
    if flags & 0x01:  # HasLinkTargetIDList
        at += 2 + struct.unpack_from("<H", data, at)[0]
    link = {"target": None}
    if flags & 0x02:  # HasLinkInfo
        size, header = struct.unpack_from("<II", data, at)
        base = struct.unpack_from("<I", data, at + 16)[0]
        if header >= 0x24:
            base_unicode = struct.unpack_from("<I", data, at + 28)[0]
            end = data.index(b"\0\0", at + base_unicode)
            end += (end - (at + base_unicode)) % 2
            link["target"] = data[at + base_unicode:end].decode("utf-16-le")
        else:
            link["target"] = data[at + base:data.index(b"\0", at + base)].decode("latin-1")
        at += size
    unicode = bool(flags & 0x80)
    for bit, name in ((0x04, "name"), (0x08, "relative"), (0x10, "workdir"),
                      (0x20, "arguments"), (0x40, "icon")):
        if flags & bit:
            count = struct.unpack_from("<H", data, at)[0]
            width = 2 if unicode else 1
            raw = data[at + 2:at + 2 + count * width]
            # Some writers count the terminating NUL too.
            link[name] = raw.decode("utf-16-le" if unicode else "latin-1").rstrip("\0")
            at += 2 + count * width
    link["icon_index"] = struct.unpack_from("<i", data, 56)[0]
    return link


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__)
    setup, bin_dir = Path(argv[1]).resolve(), Path(argv[2]).resolve()
    prefix = Path(os.environ["WINEPREFIX"])
    user_dir = prefix / "drive_c" / "users" / getpass.getuser()
    local = user_dir / "AppData" / "Local"
    install_dir = local / "Programs" / PRODUCT
    start_menu = user_dir / "AppData" / "Roaming" / "Microsoft" / "Windows" / "Start Menu" / "Programs"
    shortcut = start_menu / f"{PRODUCT}.lnk"
    windows_dir = f"C:\\users\\{getpass.getuser()}\\AppData\\Local\\Programs\\{PRODUCT}"
    c = Checks()

    run = wine(str(setup), "/S")
    settle()
    c.equal("silent install exits with 0", run.returncode, 0)
    for name in SHIPPED:
        installed = install_dir / name
        c.expect(f"installed {name}, the same bytes as the build's",
                 installed.is_file() and installed.read_bytes() == (bin_dir / name).read_bytes(),
                 str(installed))
    c.expect("uninstaller installed beside the program", (install_dir / UNINSTALLER).is_file())
    c.equal("nothing else in the program folder",
            sorted(p.name for p in install_dir.iterdir()) if install_dir.is_dir() else None,
            sorted(SHIPPED + [UNINSTALLER]))

    link = shell_link(shortcut) if shortcut.is_file() else None
    c.expect("Start-menu shortcut MURBO BINGO.lnk in the user's Start menu", link is not None,
             str(shortcut))
    if link:
        program = f"{windows_dir}\\murbo-bingo.exe"
        c.equal("shortcut starts the installed program", (link["target"] or "").lower(),
                program.lower())
        c.equal("shortcut's icon is the program's own, index 0",
                ((link.get("icon") or "").lower(), link["icon_index"]), (program.lower(), 0))

    entry = registry_values(UNINSTALL_KEY)
    c.expect("Apps & features entry under HKCU (no administrator rights)", entry is not None)
    if entry:
        c.equal("entry: name, version, publisher",
                [entry.get(k, (None, None))[1] for k in ("DisplayName", "DisplayVersion", "Publisher")],
                [PRODUCT, IDENTITY["version"], IDENTITY["publisher"]])
        c.equal("entry: the uninstaller, and its silent form",
                [entry.get(k, (None, None))[1] for k in ("UninstallString", "QuietUninstallString")],
                [f'"{windows_dir}\\{UNINSTALLER}"', f'"{windows_dir}\\{UNINSTALLER}" /S'])
        c.equal("entry: the program's icon and folder",
                [entry.get(k, (None, None))[1] for k in ("DisplayIcon", "InstallLocation")],
                [f'"{windows_dir}\\murbo-bingo.exe",0', windows_dir])

    # The installed program, started as the shortcut does. No WebView2 runtime
    # here: its dialog, closed with Return, ends the start with 101.
    target = link["target"] if link and link["target"] else f"{windows_dir}\\murbo-bingo.exe"
    app = subprocess.Popen([WINE, target], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                           text=True, errors="replace")
    dialog = []
    deadline = time.monotonic() + 90
    while time.monotonic() < deadline and not dialog and app.poll() is None:
        time.sleep(0.5)
        dialog = windows_titled("Error")
    if c.expect("installed program starts and shows the missing-runtime dialog", len(dialog) == 1,
                f"exit {app.poll()}"):
        time.sleep(0.5)
        subprocess.run(["xdotool", "windowactivate", "--sync", dialog[0]], timeout=30)
        subprocess.run(["xdotool", "key", "Return"], timeout=30)
    try:
        _, err = app.communicate(timeout=60)
    except subprocess.TimeoutExpired:
        app.kill()
        _, err = app.communicate()
    c.equal("installed program exits with 101 after the dialog", app.returncode, 101)
    c.expect("and says why on standard error", "Unable to start MURBO BINGO: " in err, err[-500:])
    settle()

    # A saved game, as the web view would have left it.
    data = local / IDENTIFIER
    saved = data / "EBWebView" / "Default" / "Local Storage" / "leveldb" / "000003.log"
    saved.parent.mkdir(parents=True, exist_ok=True)
    saved.write_bytes(b"web-bingo-v1 {\"drawn\":[7,42]}")

    uninstall = wine(f"{windows_dir}\\{UNINSTALLER}", "/S")
    settle()
    c.equal("silent uninstall exits with 0", uninstall.returncode, 0)
    c.expect("program folder removed", not install_dir.exists(),
             str(sorted(p.name for p in install_dir.iterdir())) if install_dir.is_dir() else "")
    c.expect("shortcut removed", not shortcut.exists())
    c.equal("Apps & features entry removed", registry_values(UNINSTALL_KEY), None)
    c.expect("data folder with the saved game kept",
             saved.is_file() and saved.read_bytes().endswith(b"[7,42]}"), str(saved))

    print(f"{c.passed} passed, {c.failed} failed")
    return 1 if c.failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
