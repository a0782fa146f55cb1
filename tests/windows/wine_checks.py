#!/usr/bin/env python3
"""Runs the Windows programs of the build under wine and checks what they do.

usage: wine_checks.py BIN_DIR SHOT_DIR

Needs DISPLAY (an X server with a window manager) and WINEPREFIX (an
initialised prefix). Runs, in order: every murbo-win-*-test.exe (each must
exit 0 and end with "N passed, 0 failed"), the probes of the icon, the data
folder, the main window and full screen (also at 150 % scaling), and
murbo-bingo.exe with a data folder that cannot take a write (the line in a
message box titled MURBO BINGO, 101), and without a
WebView2 runtime: its "Error" dialog, closed once
with Escape and once with Return, must end the process with 101; and
murbo-bingo.exe alone in a folder, without WebView2Loader.dll: a message
naming the file and the folder it belongs in, then 101; and beside an
unusable WebView2Loader.dll: a message saying so, no raw placeholder. Prints
"N passed, N failed" and exits 1 when a check failed.
"""
import getpass
import os
import re
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import identity
from checks import Checks

HERE = Path(__file__).resolve().parent
WINE_RUN = str(HERE / "wine-run.sh")
FRAME_STYLE = 0x00CF0000  # caption, sizing border, window menu, minimize and maximize boxes
DATA_FOLDER_POLICY = r"Software\Policies\Microsoft\Edge\WebView2\UserDataFolder"


class WineProcess:
    """A program started under wine, as subprocess.Popen with its output
    captured (poll, kill, communicate, returncode), the output going through
    files, not pipes: a wine service that the call starts (the wineserver,
    explorer) inherits the pipes and can outlive the program, and reading a
    pipe to its end then waits for that service."""

    def __init__(self, program, *args, env=None):
        self._out = tempfile.TemporaryFile()
        self._err = tempfile.TemporaryFile()
        self.args = [WINE_RUN, program, *args]
        self._process = subprocess.Popen(self.args, stdout=self._out, stderr=self._err, env=env)

    @property
    def returncode(self):
        return self._process.returncode

    def poll(self):
        return self._process.poll()

    def kill(self):
        self._process.kill()

    def communicate(self, timeout=None):
        """(stdout, stderr) as text once the program has ended; raises
        subprocess.TimeoutExpired when it has not by `timeout`."""
        self._process.wait(timeout=timeout)
        return self._read(self._out), self._read(self._err)

    def wait_for_window(self, title, seconds=90):
        """The windows titled `title` once there is one, the program has
        ended or `seconds` have passed."""
        found = []
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline and not found and self.poll() is None:
            time.sleep(0.5)
            found = find_windows(title)
        return found

    def finish(self, timeout=60):
        """Its standard error once it has ended, killed after `timeout`."""
        try:
            _, err = self.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            _, err = self.communicate()
        return err

    @staticmethod
    def _read(file):
        file.seek(0)
        return file.read().decode(errors="replace")


def wine(program, *args, timeout=180, env=None):
    """Runs `program` to its end: a CompletedProcess with its output as text.
    Past `timeout` it is killed and subprocess.TimeoutExpired raised with
    what it wrote by then."""
    run = WineProcess(program, *args, env=env)
    try:
        out, err = run.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        run.kill()
        out, err = run.communicate()
        raise subprocess.TimeoutExpired(run.args, timeout, out, err) from None
    return subprocess.CompletedProcess(run.args, run.returncode, out, err)


def wineserver_wait():
    subprocess.run(["/usr/lib/wine/wineserver", "-w"], timeout=120)


def lines_by_key(output):
    """{first word: rest of the line} of a probe's output."""
    found = {}
    for line in output.splitlines():
        key, _, rest = line.strip().partition(" ")
        if key:
            found[key] = rest
    return found


def set_dpi(dpi):
    if dpi == 96:
        wine("reg", "delete", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/f")
    else:
        wine("reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t", "REG_DWORD",
             "/d", str(dpi), "/f")
    wineserver_wait()


def check_unit_tests(c, bin_dir):
    programs = sorted(bin_dir.glob("murbo-win-*-test.exe"))
    c.expect("Windows unit test programs found", bool(programs), str(bin_dir))
    for program in programs:
        try:
            run = wine(str(program), timeout=600)
        except subprocess.TimeoutExpired:
            c.expect(f"{program.name} finishes", False, "timed out")
            continue
        summary = [line for line in run.stdout.splitlines()
                   if re.fullmatch(r"\d+ passed, \d+ failed", line.strip())]
        ok = run.returncode == 0 and summary and summary[-1].strip().endswith(" 0 failed")
        detail = "" if ok else (run.stdout[-3000:] + run.stderr[-2000:])
        c.expect(f"{program.name}: {summary[-1].strip() if summary else 'no summary'}", ok, detail)


def scaled(logical, dpi):
    return (logical * dpi + 48) // 96


def check_icon(c, bin_dir, dpi):
    run = wine(str(bin_dir / "murbo-win-icon-probe.exe"))
    found = lines_by_key(run.stdout)
    side = scaled(32, dpi)
    c.equal(f"[{dpi} dpi] system icon size", found.get("system"), f"{side} {side}")
    c.equal(f"[{dpi} dpi] default window icon at that size", found.get("icon"), f"{side} {side}")
    alpha = [int(n) for n in found.get("alpha", "0 0 0").split()]
    # Partly transparent pixels can only come from the image's own alpha,
    # never from the mask, which gives 0 or 255.
    c.expect(f"[{dpi} dpi] icon has real alpha (transparent, partial and opaque pixels)",
             len(alpha) == 3 and all(n > 0 for n in alpha), found.get("alpha", run.stdout))
    c.equal(f"[{dpi} dpi] icon corner transparent, centre opaque",
            (found.get("corner"), found.get("centre")), ("0", "255"))
    c.equal(f"[{dpi} dpi] icon handle made from the RGBA image", found.get("made"), "yes")


def local_app_data(prefix):
    """The prefix's Local AppData as its registry records it."""
    text = (Path(prefix) / "user.reg").read_text(errors="replace")
    section = text.split(r"[Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders]", 1)
    if len(section) < 2:
        return None
    match = re.search(r'^"Local AppData"="(.*)"$', section[1].split("\n[", 1)[0], re.M)
    return match.group(1).replace("\\\\", "\\") if match else None


def check_folder(c, bin_dir, prefix, identifier):
    run = wine(str(bin_dir / "murbo-win-folder-probe.exe"))
    folder = lines_by_key(run.stdout).get("folder")
    local = local_app_data(prefix)
    c.expect("prefix records a Local AppData folder", bool(local))
    c.equal("data folder is Local AppData joined with the identifier", folder,
            f"{local}\\{identifier}")
    c.equal("that Local AppData is the user's own", local,
            f"C:\\users\\{getpass.getuser()}\\AppData\\Local")


def check_window(c, bin_dir, dpi):
    run = wine(str(bin_dir / "murbo-win-window-probe.exe"))
    found = lines_by_key(run.stdout)
    tag = f"[{dpi} dpi]"
    # Wine 8 refuses the v2 context, so this sees the per-monitor fallback.
    c.equal(f"{tag} process is per-monitor DPI aware", found.get("awareness"), "level 2")
    c.equal(f"{tag} window DPI", found.get("dpi"), str(dpi))
    c.equal(f"{tag} title", found.get("title"), "MURBO BINGO")
    c.equal(f"{tag} window has the icon", found.get("icon"), "1")
    c.equal(f"{tag} opens maximized and visible", found.get("shown"), "zoomed 1 visible 1")
    c.equal(f"{tag} red background #BD2035", found.get("background"), "BD2035")
    c.equal(f"{tag} restored client size", found.get("restored"),
            f"client {scaled(1440, dpi)} {scaled(950, dpi)}")
    c.equal(f"{tag} minimum client size", found.get("minimum"),
            f"client {scaled(800, dpi)} {scaled(600, dpi)}")
    c.equal(f"{tag} closing destroys it and the loop ends with 0", found.get("closed"),
            "exit 0 window 0")


def parse_steps(output):
    steps = {}
    monitor = None
    for line in output.splitlines():
        words = line.split()
        if not words:
            continue
        if words[0] == "monitor":
            monitor = tuple(int(n) for n in words[1:5])
            continue
        def after(word):
            return words[words.index(word) + 1]
        steps[words[0]] = {
            "rect": tuple(int(n) for n in words[2:6]),
            "show": int(after("show")),
            "style": int(after("style"), 16),
            "fullscreen": after("fullscreen"),
            "zoomed": after("zoomed"),
        }
    return monitor, steps


def check_fullscreen(c, bin_dir):
    run = wine(str(bin_dir / "murbo-win-fullscreen-probe.exe"))
    monitor, steps = parse_steps(run.stdout)
    names = ["maximized", "enter", "enter-again", "leave", "leave-again", "restored",
             "restored-enter", "restored-leave"]
    if not c.expect("full-screen probe ran every step", monitor and all(n in steps for n in names),
                    run.stdout + run.stderr):
        return
    s = steps
    c.equal("starts maximized with its frame", (s["maximized"]["zoomed"],
            s["maximized"]["style"] & FRAME_STYLE), ("1", FRAME_STYLE))
    for name in ("enter", "restored-enter"):
        c.equal(f"{name}: covers the whole monitor", s[name]["rect"], monitor)
        c.equal(f"{name}: frame removed", s[name]["style"] & FRAME_STYLE, 0)
        c.equal(f"{name}: recorded as full screen", s[name]["fullscreen"], "1")
    c.equal("entering twice changes nothing", s["enter-again"], s["enter"])
    c.equal("leaving gives back the maximized window",
            (s["leave"]["rect"], s["leave"]["show"], s["leave"]["zoomed"], s["leave"]["style"]),
            (s["maximized"]["rect"], s["maximized"]["show"], "1", s["maximized"]["style"]))
    c.equal("leaving recorded at once", s["leave"]["fullscreen"], "0")
    c.equal("leaving twice changes nothing", s["leave-again"], s["leave"])
    c.expect("restored window is smaller than the monitor", s["restored"]["rect"] != monitor)
    c.equal("leaving gives back the restored placement and style",
            (s["restored-leave"]["rect"], s["restored-leave"]["show"],
             s["restored-leave"]["style"]),
            (s["restored"]["rect"], s["restored"]["show"], s["restored"]["style"]))


LINK = "https://developer.microsoft.com/en-us/microsoft-edge/webview2/"
DIALOG_TEXT = (
    "Could not find the WebView2 Runtime.\\n\\n"
    f'Make sure it is installed or download it from <a href="{LINK}">{LINK}</a>\\n\\n'
    "You may have it installed on another user account, but it is not available for this one."
)


def run_dialog_probe(c, bin_dir, tag, *args):
    """The dialog probe's run, or None once a failed check says it did not
    end, with what it wrote by then (the probe bounds its own waits)."""
    try:
        return wine(str(bin_dir / "murbo-win-dialog-probe.exe"), *args, timeout=120)
    except subprocess.TimeoutExpired as timeout:
        c.expect(f"{tag}the dialog probe ends", False,
                 f"still running after {timeout.timeout} s; it wrote {timeout.output!r}")
        subprocess.run(["/usr/lib/wine/wineserver", "-k"], timeout=60)
        return None


def check_dialog_controls(c, bin_dir):
    """The dialog read back from inside: icon, one text with the link, OK only."""
    run = run_dialog_probe(c, bin_dir, "")
    if run is None:
        return
    controls = [line.split(" ", 2)[1:] for line in run.stdout.splitlines()
                if line.startswith("control ")]
    controls = [(kind, text[0] if text else "") for kind, *text in controls]
    c.equal("dialog returns when closed", run.stdout.splitlines()[-1:], ["closed"])
    c.equal("dialog has exactly one button, OK",
            [text for kind, text in controls if kind == "Button"], ["OK"])
    c.expect("dialog shows an icon", ("Static", "[icon]") in controls, str(controls))
    texts = [text for kind, text in controls if kind != "Button" and text not in ("", "[icon]")]
    c.equal("dialog text: three paragraphs, the link as target and text, no main instruction",
            texts, [DIALOG_TEXT])


DLL_TITLE = "MURBO BINGO - System Error"


def dll_text(folder):
    return ("The code execution cannot proceed because WebView2Loader.dll was not found.\\n\\n"
            "WebView2Loader.dll belongs beside the program, in the same folder as "
            f"murbo-bingo.exe:\\n{folder}\\n\\n"
            "Keep all the files of the archive together in one folder, or install the program "
            "again.")


def check_dll_dialog_controls(c, bin_dir):
    """The missing-loader message read back from inside: the file, the folder
    it belongs in (the program's own), the error icon, OK only."""
    run = run_dialog_probe(c, bin_dir, "[missing loader] ", "dll")
    if run is None:
        return
    found = lines_by_key(run.stdout)
    controls = [line.split(" ", 2)[1:] for line in run.stdout.splitlines()
                if line.startswith("control ")]
    controls = [(kind, text[0] if text else "") for kind, *text in controls]
    c.equal("[missing loader] message returns when closed", run.stdout.splitlines()[-1:],
            ["closed"])
    c.equal("[missing loader] exactly one button, OK",
            [text for kind, text in controls if kind == "Button"], ["OK"])
    c.expect("[missing loader] shows an icon", ("Static", "[icon]") in controls, str(controls))
    c.expect("[missing loader] the probe's folder is known", found.get("folder"), run.stdout)
    texts = [text for kind, text in controls if kind != "Button" and text not in ("", "[icon]")]
    c.equal("[missing loader] names the file and the program's folder", texts,
            [dll_text(found.get("folder"))])


def check_exe_alone(c, bin_dir, work_dir, shot_dir):
    """murbo-bingo.exe copied out of its folder alone: a message naming
    WebView2Loader.dll and that folder (not the missing-runtime dialog);
    Return closes it and the start fails with 101."""
    tag = "[exe alone]"
    alone = work_dir / "exe-alone"
    alone.mkdir(parents=True, exist_ok=True)
    for stale in alone.iterdir():
        stale.unlink()
    (alone / "murbo-bingo.exe").write_bytes((bin_dir / "murbo-bingo.exe").read_bytes())
    app = WineProcess(str(alone / "murbo-bingo.exe"))
    windows = app.wait_for_window(DLL_TITLE)
    runtime_dialog = find_windows("Error")
    c.expect(f"{tag} the missing-loader message appears", len(windows) == 1,
             f"windows {windows}, exit {app.poll()}")
    c.equal(f"{tag} not the missing-runtime dialog", runtime_dialog, [])
    if windows:
        time.sleep(1.0)
        x("import", "-window", "root", str(shot_dir / "missing-loader.png"))
        x("xdotool", "windowactivate", "--sync", windows[0])
        x("xdotool", "key", "Return")
    err = app.finish()
    c.equal(f"{tag} process ends with 101", app.returncode, 101)
    folder = "Z:" + str(alone).replace("/", "\\")
    lines = err.strip().splitlines()
    c.expect(f"{tag} one line naming the file and the folder",
             len(lines) == 1 and lines[0].startswith(
                 f"Unable to start MURBO BINGO: loading WebView2Loader.dll from {folder} failed:"),
             err[-500:])
    wineserver_wait()
    c.equal(f"{tag} no window remains", find_windows(DLL_TITLE) + find_windows("MURBO BINGO"), [])


def check_unusable_loader(c, bin_dir, work_dir):
    """murbo-bingo.exe beside a WebView2Loader.dll that is there but cannot
    be loaded (an empty file; a 32-bit DLL where wine has one): the message
    says the file is there but unusable, with the system's reason and no raw
    placeholder ("%1") left in it or in the line on standard error; 101."""
    wrong_arch = Path("/usr/lib/x86_64-linux-gnu/wine/i386-windows/zlib1.dll")
    cases = [("empty", b"")]
    if wrong_arch.is_file():
        cases.append(("32-bit", wrong_arch.read_bytes()))
    for name, loader in cases:
        tag = f"[{name} WebView2Loader.dll]"
        folder = work_dir / f"loader-{name}"
        folder.mkdir(parents=True, exist_ok=True)
        (folder / "murbo-bingo.exe").write_bytes((bin_dir / "murbo-bingo.exe").read_bytes())
        (folder / "WebView2Loader.dll").write_bytes(loader)
        code, err, boxes, _ = run_until_box(bin_dir, folder / "murbo-bingo.exe", None, DLL_TITLE)
        c.equal(f"{tag} process ends with 101", code, 101)
        texts = [text for kind, text in (boxes[0] if boxes else [])
                 if kind != "Button" and text not in ("", "[icon]")]
        text = texts[0] if len(texts) == 1 else str(boxes)
        where = windows_path(folder)
        c.expect(f"{tag} the message: could not be loaded, the system's reason, no placeholder",
                 text.startswith("The code execution cannot proceed because WebView2Loader.dll "
                                 "could not be loaded: ") and "%" not in text, text)
        c.expect(f"{tag} the message: the file is in the program's folder, but unusable",
                 "WebView2Loader.dll is in the program's folder, but it is damaged or not the "
                 f"one made for this program:\\n{where}\\n" in text
                 and "belongs beside" not in text and "was not found" not in text, text)
        lines = err.strip().splitlines()
        c.expect(f"{tag} one line on standard error, no placeholder",
                 len(lines) == 1 and lines[0].startswith(
                     f"Unable to start MURBO BINGO: loading WebView2Loader.dll from {where} "
                     "failed:") and "%" not in lines[0], err[-500:])
        wineserver_wait()
        c.equal(f"{tag} no window remains", find_windows(DLL_TITLE) + find_windows("MURBO BINGO"),
                [])


def x(*args):
    return subprocess.run(list(args), capture_output=True, text=True, timeout=30)


def find_windows(title):
    return x("xdotool", "search", "--onlyvisible", "--name", f"^{re.escape(title)}$").stdout.split()


def check_dialog(c, bin_dir, shot_dir, key):
    tag = f"[{key}]"
    if find_windows("Error"):
        c.expect(f"{tag} no dialog left from before", False)
        return
    app = WineProcess(str(bin_dir / "murbo-bingo.exe"))
    windows = app.wait_for_window("Error")
    if not c.expect(f"{tag} missing-runtime dialog appears", len(windows) == 1,
                    f"windows {windows}, exit {app.poll()}"):
        app.kill()
        app.communicate()
        return
    window = windows[0]
    time.sleep(1.0)  # let it finish drawing before the picture
    shot = shot_dir / f"missing-runtime-dialog-{key.lower()}.png"
    x("import", "-window", "root", str(shot))
    c.expect(f"{tag} screenshot taken", shot.is_file() and shot.stat().st_size > 0, str(shot))
    name = x("xprop", "-id", window, "_NET_WM_NAME", "WM_NAME").stdout
    c.expect(f"{tag} dialog is titled Error", '"Error"' in name, name)
    x("xdotool", "windowactivate", "--sync", window)
    x("xdotool", "key", key)
    err = app.finish()
    c.equal(f"{tag} process ends with 101", app.returncode, 101)
    c.expect(f"{tag} start-up failure on standard error",
             "Unable to start MURBO BINGO: " in err, err[-500:])
    wineserver_wait()
    c.equal(f"{tag} no window remains", find_windows("Error") + find_windows("MURBO BINGO"), [])


def check_start_with_runtime(c, bin_dir, work_dir):
    """A runtime that the loader reports (the WebView2 glue's fake loader DLL
    in place of Microsoft's, whose environment creation fails): no dialog,
    start-up fails with 101 and the message on standard error."""
    fake = bin_dir / "FakeWebView2Loader.dll"
    if not c.expect("fake WebView2 loader built", fake.is_file(), str(fake)):
        return
    work_dir.mkdir(parents=True, exist_ok=True)
    (work_dir / "murbo-bingo.exe").write_bytes((bin_dir / "murbo-bingo.exe").read_bytes())
    (work_dir / "WebView2Loader.dll").write_bytes(fake.read_bytes())
    env = dict(os.environ, MURBO_FAKE_WEBVIEW2_VERSION="120.0.0.0")
    try:
        run = wine(str(work_dir / "murbo-bingo.exe"), timeout=120, env=env)
    except subprocess.TimeoutExpired:
        # A dialog or window waiting for the user.
        c.expect("[runtime found] start-up ends by itself", False, "still running after 120 s")
        subprocess.run(["/usr/lib/wine/wineserver", "-k"], timeout=60)
        return
    c.equal("[runtime found] start-up fails with 101", run.returncode, 101)
    lines = run.stderr.strip().splitlines()
    c.expect("[runtime found] one line: Unable to start MURBO BINGO: <description>",
             len(lines) == 1 and lines[0].startswith("Unable to start MURBO BINGO: ")
             and "WebView2 runtime" not in lines[0], run.stderr[-500:])
    wineserver_wait()
    c.equal("[runtime found] no dialog and no window remain",
            find_windows("Error") + find_windows("MURBO BINGO"), [])


def windows_path(path):
    return "Z:" + str(path).replace("/", "\\")


def controls_of(bin_dir, title):
    """The controls of every visible window with that title, read from
    outside by the controls probe: [[(class, text), ...], ...]."""
    run = wine(str(bin_dir / "murbo-win-controls-probe.exe"), title, timeout=60)
    windows = []
    for line in run.stdout.splitlines():
        if line == "window":
            windows.append([])
        elif line.startswith("control ") and windows:
            _, kind, *text = line.split(" ", 2)
            windows[-1].append((kind, text[0] if text else ""))
    return windows


def run_until_box(bin_dir, program, env, title, timeout=90):
    """Starts `program` and waits for a message box titled `title` (or the
    program's end). A box is read back (its controls and its X window's
    name), then closed with Return. Returns (exit code, standard error,
    [the boxes' controls], the X name of the first)."""
    app = WineProcess(str(program), env=env)
    boxes, name = [], ""
    found = app.wait_for_window(title, seconds=timeout)
    if found:
        time.sleep(0.5)
        boxes = controls_of(bin_dir, title)
        name = x("xprop", "-id", found[0], "WM_NAME").stdout
        x("xdotool", "windowactivate", "--sync", found[0])
        x("xdotool", "key", "Return")
    err = app.finish()
    return app.returncode, err, boxes, name


def check_unwritable_data_folder(c, bin_dir, work_dir):
    """With a runtime reported (the fake loader, set up by check_start_with_runtime),
    a data folder that cannot take a write stops the start before the web view:
    101 and the reason, naming the folder, on standard error; the folder's
    files stay as they were. The check looks where the loader will put the
    data. Under wine every process has a high-integrity token, for which the
    loader reads the machine's UserDataFolder policy only (the value named
    after the program, then "*"): that policy points at a file in the way, at
    a full tmpfs (as root), while WEBVIEW2_USER_DATA_FOLDER names a folder
    that would take the write. The variable and the user's policy pointing at
    the file in the way are not followed: the start goes on to the loader.
    A refusal is the user's to mend, so its line is shown in a message box
    titled MURBO BINGO too (error icon, OK); the loader's failure that
    follows a passed check is not: the line alone."""
    program = work_dir / "murbo-bingo.exe"
    if not program.is_file():
        c.expect("[unwritable data folder] program set up", False, str(program))
        return
    blocker = work_dir / "not-a-folder"
    blocker.write_text("in the way")
    fine = work_dir / "writable-folder"
    fine.mkdir(exist_ok=True)
    # (name, policies {(hive, value name): folder}, variable, the folder refused or None)
    cases = [("machine policy for the program: a file in the way",
              {("HKLM", "murbo-bingo.exe"): blocker, ("HKLM", "*"): fine}, fine, blocker),
             ("machine policy for every program: a file in the way",
              {("HKLM", "*"): blocker}, fine, blocker),
             ("the variable and the user's policy, not read at high integrity",
              {("HKCU", "murbo-bingo.exe"): blocker, ("HKCU", "*"): blocker}, blocker, None)]
    full = work_dir / "full-disk"
    mounted = False
    if os.geteuid() == 0:
        full.mkdir(exist_ok=True)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", str(full)]).returncode == 0
    try:
        if mounted:
            (full / "kept").write_text("the saved game")
            subprocess.run(["dd", "if=/dev/zero", f"of={full / 'filler'}", "bs=4k"], capture_output=True)
            cases.append(("a full disk", {("HKLM", "murbo-bingo.exe"): full}, fine, full))
        for name, policies, variable, refused in cases:
            before = sorted(p.name for p in refused.iterdir()) if refused and refused.is_dir() else None
            env = dict(os.environ, MURBO_FAKE_WEBVIEW2_VERSION="120.0.0.0",
                       WEBVIEW2_USER_DATA_FOLDER=windows_path(variable))
            for (hive, value), folder in policies.items():
                wine("reg", "add", f"{hive}\\{DATA_FOLDER_POLICY}", "/v", value, "/t", "REG_SZ",
                     "/d", windows_path(folder), "/f")
            wineserver_wait()
            try:
                code, stderr, boxes, xname = run_until_box(bin_dir, program, env, "MURBO BINGO")
            finally:
                for hive in {hive for hive, _ in policies}:
                    wine("reg", "delete", f"{hive}\\{DATA_FOLDER_POLICY}", "/f")
                wineserver_wait()
            c.equal(f"[{name}] start-up fails with 101", code, 101)
            lines = stderr.strip().splitlines()
            if refused:
                c.expect(f"[{name}] one line: Unable to start MURBO BINGO: cannot write to the "
                         "data folder, naming it",
                         len(lines) == 1 and lines[0].startswith(
                             "Unable to start MURBO BINGO: cannot write to the data folder "
                             f"{windows_path(refused)} ("), stderr[-500:])
                texts = [text for kind, text in (boxes[0] if boxes else [])
                         if kind != "Button" and text not in ("", "[icon]")]
                c.expect(f"[{name}] a message box titled MURBO BINGO says that same line",
                         len(boxes) == 1 and '"MURBO BINGO"' in xname and lines
                         and texts == [lines[0]], f"{boxes} {xname!r} {lines}")
                c.equal(f"[{name}] the box: the error icon and OK alone",
                        ([t for k, t in boxes[0] if k == "Static" and t == "[icon]"][:1],
                         [t for k, t in boxes[0] if k == "Button"]) if boxes else None,
                        (["[icon]"], ["OK"]))
            else:
                c.equal(f"[{name}] no message box", boxes, [])
                # The fake loader's environment creation is what fails then.
                c.expect(f"[{name}] the check passes and the start goes on to the loader",
                         len(lines) == 1 and lines[0].startswith(
                             "Unable to start MURBO BINGO: creating the WebView2 environment"),
                         stderr[-500:])
            if before is not None:
                c.equal(f"[{name}] the folder holds what it held",
                        sorted(p.name for p in refused.iterdir()), before)
            wineserver_wait()
            c.equal(f"[{name}] no window remains", find_windows("MURBO BINGO"), [])
    finally:
        if mounted:
            subprocess.run(["umount", str(full)])


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__)
    bin_dir, shot_dir = Path(argv[1]).resolve(), Path(argv[2]).resolve()
    shot_dir.mkdir(parents=True, exist_ok=True)
    prefix = os.environ["WINEPREFIX"]
    c = Checks()
    check_unit_tests(c, bin_dir)
    # The build folder holds bin/ and the identity it wrote.
    check_folder(c, bin_dir, prefix, identity.load(bin_dir.parent)["identifier"])
    check_fullscreen(c, bin_dir)
    for dpi in (96, 144):
        set_dpi(dpi)
        try:
            check_icon(c, bin_dir, dpi)
            check_window(c, bin_dir, dpi)
        finally:
            set_dpi(96)
    check_start_with_runtime(c, bin_dir, shot_dir.parent / "fake-runtime")
    check_unwritable_data_folder(c, bin_dir, shot_dir.parent / "fake-runtime")
    check_dialog_controls(c, bin_dir)
    check_dll_dialog_controls(c, bin_dir)
    check_exe_alone(c, bin_dir, shot_dir.parent, shot_dir)
    check_unusable_loader(c, bin_dir, shot_dir.parent)
    check_dialog(c, bin_dir, shot_dir, "Escape")
    check_dialog(c, bin_dir, shot_dir, "Return")
    print(f"{c.passed} passed, {c.failed} failed")
    return 1 if c.failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
