#!/usr/bin/env python3
"""The Windows installer under wine, as a user runs it.

usage: installer_checks.py SETUP.EXE BIN_DIR

Needs DISPLAY (an X server with a window manager) and WINEPREFIX (a fresh
or initialised prefix of its own). In order: a silent install (/S) with no
administrator rights, which without a WebView2 runtime installs and ends
with exit code 4 (0 with a runtime registered); the program's files (the same bytes as BIN_DIR's), the
Start-menu shortcut with its icon, and the "Apps & features" entry with
version and publisher; the installed program started as the shortcut starts
it, which on this machine without a WebView2 runtime shows its "Error"
dialog and, closed, exits with 101 (while it runs, a silent install and a
silent uninstall end with 3 and change nothing); then a silent uninstall, which removes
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
# The controls of every visible window of a title, read by the probe from outside.
from wine_checks import controls_of as controls  # noqa: E402

WINE = "/usr/lib/wine/wine64"
# The names the installer was made with: the Windows build's identity.
IDENTITY = identity.load(Path(__file__).resolve().parent.parent.parent / "build" / "windows")
PRODUCT = IDENTITY["product_name"]
IDENTIFIER = IDENTITY["identifier"]
UNINSTALL_KEY = rf"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\{IDENTIFIER}"
SHIPPED = ["murbo-bingo.exe", "WebView2Loader.dll", "WebView2-LICENSE.txt", "LICENSE.txt"]
UNINSTALLER = f"Uninstall {PRODUCT}.exe"
SETUP_TITLE = f"{PRODUCT} Setup"
SETUP_WINDOW = f"{SETUP_TITLE} ?"  # the installer's caption ends in a space
RUNTIME_CLIENT = r"Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
RUNTIME_KEYS = {"machine": rf"HKLM\SOFTWARE\WOW6432Node\{RUNTIME_CLIENT}",
                "user": rf"HKCU\Software\{RUNTIME_CLIENT}"}
RUNTIME_PAGE = "https://developer.microsoft.com/en-us/microsoft-edge/webview2/"
EXIT_RUNNING = 3  # the installer's exit code when it stopped for a running copy
EXIT_NO_RUNTIME = 4  # installed, but no WebView2 runtime registered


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


def key(window, name):
    subprocess.run(["xdotool", "windowactivate", "--sync", window], timeout=30)
    subprocess.run(["xdotool", "key", name], timeout=30)


def buttons(window):
    return [text.replace("&", "") for kind, text in window if kind == "Button"]


def texts(window):
    return " ".join(text for kind, text in window if kind == "Static")


def interactive_install(setup, bin_dir, answer, wait_for_all=True):
    """Runs the installer as a user does: Install on the folder page, then
    watches its windows until the finish page. A message box met on the way
    is read and answered with `answer`: a key, or a function of the box's
    buttons that gives one. Returns (the message boxes'
    texts and buttons, finished, exit code or None). wait_for_all: then wait
    for every process of the prefix (not while the program runs)."""
    app = subprocess.Popen([WINE, str(setup)], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
    seen, finished = [], False
    try:
        deadline = time.monotonic() + 90
        while time.monotonic() < deadline and app.poll() is None and not windows_titled(SETUP_WINDOW):
            time.sleep(0.5)
        pages = windows_titled(SETUP_WINDOW)
        if not pages:
            return seen, finished, app.poll()
        time.sleep(1.0)
        key(pages[0], "Return")  # Install
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline and app.poll() is None and not finished:
            time.sleep(1.0)
            for window in controls(bin_dir, SETUP_TITLE):
                if "Finish" in buttons(window):
                    finished = True
                elif "Yes" in buttons(window) or "Retry" in buttons(window):
                    seen.append((texts(window), buttons(window)))
                    press = answer(buttons(window)) if callable(answer) else answer
                    # The message box: the window of that title that is not the pages'.
                    boxes = [w for w in windows_titled(SETUP_WINDOW) if w != pages[0]]
                    if boxes:
                        key(boxes[0], press)
                    time.sleep(1.0)
                    break
        if app.poll() is None and not finished:
            time.sleep(2.0)
        return seen, finished, app.poll()
    finally:
        if app.poll() is None:
            app.kill()
        app.wait()
        if wait_for_all:
            settle()


def check_runtime_notice(c, setup, bin_dir):
    """Before it finishes, the installer looks for the runtime's registration
    (per machine, per user): with none, or with the version 0.0.0.0, it says
    where to get the runtime and offers to open the page; with a version, it
    says nothing."""
    cases = [("no runtime registered", None, True),
             ("per-user version 0.0.0.0", ("user", "0.0.0.0"), True),
             ("per-user runtime", ("user", "131.0.2903.70"), False),
             ("per-machine runtime", ("machine", "131.0.2903.70"), False)]
    for tag, registration, notice in cases:
        tag = f"[{tag}]"
        if registration:
            wine("reg", "add", RUNTIME_KEYS[registration[0]], "/v", "pv", "/t", "REG_SZ", "/d",
                 registration[1], "/f")
            settle()
        try:
            seen, finished, _ = interactive_install(setup, bin_dir, "n")
        finally:
            if registration:
                wine("reg", "delete", RUNTIME_KEYS[registration[0]], "/f")
                settle()
        c.equal(f"{tag} installer tells of a missing runtime: {'yes' if notice else 'no'}",
                len(seen), 1 if notice else 0)
        if seen and notice:
            text, offered = seen[0]
            c.expect(f"{tag} the notice names the runtime and its download page",
                     "WebView2" in text and RUNTIME_PAGE in text, text)
            c.equal(f"{tag} the notice offers to open the page", sorted(offered), ["No", "Yes"])
        c.expect(f"{tag} the installation goes on to its end", finished)
        if registration:
            wine("reg", "add", RUNTIME_KEYS[registration[0]], "/v", "pv", "/t", "REG_SZ", "/d",
                 registration[1], "/f")
            settle()
        try:
            run = wine(str(setup), "/S")
            settle()
        finally:
            if registration:
                wine("reg", "delete", RUNTIME_KEYS[registration[0]], "/f")
                settle()
        c.equal(f"{tag} silent install: exit code", run.returncode,
                EXIT_NO_RUNTIME if notice else 0)


def check_refused_while_running(c, setup, bin_dir, install_dir, windows_dir, close_program):
    """With the installed program running: a silent install and a silent
    uninstall stop with their own exit code and change nothing; the
    interactive installer says so with Retry and Cancel, Cancel stops it,
    and Retry once the program is closed (close_program) lets it go on."""
    before = {p.name: p.read_bytes() for p in install_dir.iterdir()}
    run = wine(str(setup), "/S")
    c.equal("[running] silent install refused with its exit code", run.returncode, EXIT_RUNNING)
    # The uninstaller as a user types it, and its silent command line exactly
    # as the entry records it for the tools that run it: each must end with
    # the refusal's own code, from the process that was started.
    run = wine(f"{windows_dir}\\{UNINSTALLER}", "/S")
    c.equal("[running] silent uninstall (Uninstall.exe /S) refused with its exit code",
            run.returncode, EXIT_RUNNING)
    line = (registry_values(UNINSTALL_KEY) or {}).get("QuietUninstallString", (None, ""))[1]
    run = subprocess.run([WINE, str(bin_dir / "murbo-win-run-probe.exe")], capture_output=True,
                         text=True, timeout=180, errors="replace",
                         env=dict(os.environ, MURBO_RUN_COMMAND_LINE=line))
    c.equal("[running] the entry's QuietUninstallString refused with its exit code",
            run.stdout.strip(), f"exit {EXIT_RUNNING}")
    after = {p.name: p.read_bytes() for p in install_dir.iterdir()} if install_dir.is_dir() else {}
    c.expect("[running] the installed files are as they were", after == before,
             str(sorted(after)))
    seen, finished, code = interactive_install(setup, bin_dir, "Escape", wait_for_all=False)
    c.equal("[running] the installer says the program runs, once", len(seen), 1)
    if seen:
        text, offered = seen[0]
        c.expect("[running] the message names the program and asks to close it",
                 "is running" in text and "murbo-bingo.exe" in text, text)
        c.equal("[running] Retry and Cancel", sorted(offered), ["Cancel", "Retry"])
    c.equal("[running] Cancel stops the installer before its end", (finished, code),
            (False, EXIT_RUNNING))

    def close_then_retry(offered):
        if "Retry" not in offered:
            return "n"  # the runtime notice that follows
        close_program()
        return "r"
    seen, finished, _ = interactive_install(setup, bin_dir, close_then_retry, wait_for_all=False)
    c.expect("[running] closed, then Retry: the installation goes on to its end",
             seen and "is running" in seen[0][0] and finished, str(seen))
    c.expect("[running] and the program's files are in place",
             all((install_dir / n).is_file()
                 and (install_dir / n).read_bytes() == (bin_dir / n).read_bytes() for n in SHIPPED))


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

    # No WebView2 runtime on this machine: installed, and the exit code says
    # what is missing.
    run = wine(str(setup), "/S")
    settle()
    c.equal("silent install without the runtime: installed, exit code 4", run.returncode,
            EXIT_NO_RUNTIME)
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

    check_runtime_notice(c, setup, bin_dir)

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
        def close_program():
            time.sleep(0.5)
            subprocess.run(["xdotool", "windowactivate", "--sync", dialog[0]], timeout=30)
            subprocess.run(["xdotool", "key", "Return"], timeout=30)
            try:
                app.wait(timeout=60)
            except subprocess.TimeoutExpired:
                pass
        check_refused_while_running(c, setup, bin_dir, install_dir, windows_dir, close_program)
        if app.poll() is None:
            close_program()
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
