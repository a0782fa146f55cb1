#!/usr/bin/env python3
"""The real murbo-bingo.exe with Microsoft's real WebView2Loader.dll under
wine, started on our FAKE WebView2 runtime (build/windows/fake-webview2-runtime,
built from host/tests/win/fake_runtime), which plays a page against the host
and logs what it sees.

usage: webview_checks.py BUILD_DIR DIST_DIR WORK_DIR

Needs DISPLAY (an X server with a window manager) and WINEPREFIX.

The loader is pointed at the fake with the documented machine policy
(HKLM\\Software\\Policies\\Microsoft\\Edge\\WebView2\\BrowserExecutableFolder,
value name murbo-bingo.exe): wine runs every process with a high-integrity
token, and for such a process the loader ignores the WEBVIEW2_* environment
variables and reads the machine policy only. The policy is removed after
each run, so the missing-runtime dialog checks never see it.

Runs the program several times: the full scenario (settings, start arguments,
data folder, filters, the script before the first navigation, every page
file served, the bridge by POST and by the message channel with full screen
and the taskbar's mark, wrong tokens, a body-less POST, responses the engine
cannot make, a window move, a new-window request, a page-process failure,
closing), a start in each case of the
UserDataFolder policy (the folder the runtime was given is the one the host
guards), a lost browser process, and a runtime that cannot
start (the missing-runtime dialog when the loader says "not found", the
line on standard error otherwise; no main window at any moment). Then the saved game's
guard: two copies at once on one data folder (the second's page is told it
does not save), and, as root, a data folder on a small tmpfs filled while
the window is open (the page is told, then told again when room returns).
Prints "N passed, N failed" and exits 1 when a check failed.
"""
import base64
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import time
from pathlib import Path

import pefile

import identity
from checks import Checks
from wine_checks import WineProcess, find_windows, local_app_data, wine, wineserver_wait, x

PAGE_ORIGIN = "http://murbo.localhost"
START_URL = PAGE_ORIGIN + "/index.html"
START_ARGUMENTS = ("--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
                   "--autoplay-policy=no-user-gesture-required")
POLICY = r"HKLM\Software\Policies\Microsoft\Edge\WebView2"
PROGRAM = "murbo-bingo.exe"
FRAME_STYLE = 0x00CF0000  # caption, sizing border, window menu, minimize and maximize boxes
MEDIA_TYPES = {".html": "text/html", ".css": "text/css", ".js": "text/javascript",
               ".png": "image/png"}
MARK = re.compile(r"taskbar_list_MarkFullscreenWindow iface \w+, hwnd (\w+), fullscreen (\w+)")


def windows_path(path):
    return "Z:" + str(path).replace("/", "\\")


def set_policy(name, value, value_name=PROGRAM):
    wine("reg", "add", f"{POLICY}\\{name}", "/v", value_name, "/t", "REG_SZ", "/d", value, "/f")


def set_policies(policies):
    """{key: data for the program's value, or {value name: data}}."""
    for name, value in policies.items():
        for value_name, data in (value.items() if isinstance(value, dict) else [(PROGRAM, value)]):
            set_policy(name, data, value_name)


def clear_policies():
    wine("reg", "delete", POLICY, "/f")
    wineserver_wait()


def sdk_version(build_dir):
    """CORE_WEBVIEW_TARGET_PRODUCT_VERSION of the restored SDK's own header."""
    cache = (build_dir / "CMakeCache.txt").read_text(errors="replace")
    include = re.search(r"^MURBO_WEBVIEW2_INCLUDE_DIR:\w+=(.*)$", cache, re.M)
    if not include:
        return None
    header = Path(include.group(1)) / "WebView2EnvironmentOptions.h"
    found = re.search(r'#define CORE_WEBVIEW_TARGET_PRODUCT_VERSION L"([^"]+)"',
                      header.read_text(errors="replace"))
    return found.group(1) if found else None


class Run:
    """One start of the program on the fake runtime, and what it left."""

    def __init__(self, exe, work_dir, scenario, assets, policies):
        work_dir.mkdir(parents=True, exist_ok=True)
        log = work_dir / f"{scenario}.jsonl"
        log.unlink(missing_ok=True)
        env = dict(os.environ,
                   MURBO_FAKE_RUNTIME_LOG=windows_path(log),
                   MURBO_FAKE_RUNTIME_SCENARIO=scenario,
                   MURBO_FAKE_RUNTIME_ASSETS="|".join(assets),
                   # wine's taskbar list reports MarkFullscreenWindow on this channel.
                   WINEDEBUG="-all,fixme+explorerframe")
        clear_policies()
        try:
            set_policies(policies)
            try:
                run = wine(str(exe), timeout=180, env=env)
                self.code, self.stderr = run.returncode, run.stderr
            except subprocess.TimeoutExpired as expired:
                self.code, self.stderr = "timeout", str(expired.stderr or "")
                subprocess.run(["/usr/lib/wine/wineserver", "-k"], timeout=60)
        finally:
            clear_policies()
        self.events = []
        if log.is_file():
            for line in log.read_text(errors="replace").splitlines():
                try:
                    self.events.append(json.loads(line))
                except json.JSONDecodeError:
                    pass
        self.marks = [(int(h, 16), value == "true") for h, value in MARK.findall(self.stderr)]

    def all(self, event, **match):
        return [e for e in self.events if e["event"] == event
                and all(e.get(k) == v for k, v in match.items())]

    def first(self, event, **match):
        found = self.all(event, **match)
        return found[0] if found else None

    def tail(self):
        return self.stderr[-1500:] + "\n" + "\n".join(json.dumps(e)[:300] for e in self.events[-8:])


def header(response, name):
    values = [v for n, v in response.get("headers", []) if n.lower() == name.lower()]
    return values[0] if len(values) == 1 else (values or None)


def policy_directives(text):
    directives = {}
    for part in (text or "").split(";"):
        words = part.strip().split(" ")
        if words and words[0]:
            directives[words[0]] = words[1:]
    return directives


def check_started(c, run, data_folder, version):
    env = run.first("create_environment")
    if not c.expect("the loader started the fake runtime", env, run.tail()):
        return False
    options = env["options"]
    beside = env["program"].rsplit("\\", 1)[0] + "\\WebView2Loader.dll"
    c.equal("the runtime was reached through Microsoft's loader beside the program",
            env["loader_dll"].lower(), beside.lower())
    c.equal("engine start arguments", options.get("additional_browser_arguments"), START_ARGUMENTS)
    c.equal("TargetCompatibleBrowserVersion is the SDK's own version",
            options.get("target_compatible_browser_version"), version)
    c.equal("user-data folder: Local AppData joined with the identifier",
            env["user_data_folder"], data_folder)
    controller = run.first("create_controller")
    c.equal("the web view is created in the main window", controller and controller["title"],
            "MURBO BINGO")
    return True


def check_settings(c, run):
    state = run.first("settings") or {}
    settings = state.get("settings_flags", {})
    wanted = {"IsStatusBarEnabled": 0, "AreDefaultContextMenusEnabled": 1,
              "IsZoomControlEnabled": 0, "IsPinchZoomEnabled": 0,
              "IsSwipeNavigationEnabled": 0, "AreDevToolsEnabled": 0, "IsScriptEnabled": 1}
    c.equal("web view settings: status bar off, context menu on, zoom and pinch zoom off, "
            "swipe off, developer tools off, script on",
            {k: settings.get(k) for k in wanted}, wanted)
    controller = state.get("controller_flags", {})
    c.equal("external drop off", controller.get("AllowExternalDrop"), 0)
    c.equal("default background #BD2035, opaque (A, R, G, B)", state.get("background"),
            [255, 189, 32, 53])
    c.equal("web view visible", controller.get("IsVisible"), 1)
    c.expect("web view focused", state.get("focus_moves", 0) >= 1, str(state))
    c.equal("web view fills the client area", state.get("bounds"), state.get("client"))


def check_start_order(c, run):
    filters = sorted((e["uri"], e["context"]) for e in run.all("add_filter"))
    c.equal("both resource filters (page and bridge origins, every context)", filters,
            [("http://ipc.localhost/*", 0), ("http://murbo.localhost/*", 0)])
    script = run.first("add_script")
    done = run.first("add_script_completed")
    navigate = run.first("navigate")
    if not c.expect("the injected script was added and the page navigated", script and navigate,
                    run.tail()):
        return
    c.expect("the injected script is in place before the first navigation",
             done and script["seq"] < done["seq"] < navigate["seq"]
             and navigate["script_completed"], f"{script['seq']} {done} {navigate}")
    c.expect("the script defines __HOST__ with a 20-character token",
             "'__HOST__'" in script["script"] and (run.first("bridge_seen") or {}).get("token_length") == 20)
    c.equal("navigation to the page", navigate["uri"], START_URL)
    network = [(e["label"], e["uri"]) for e in run.all("served") if e["how"] == "network"]
    c.equal("no request of the page went on to the network (past the filters or unanswered)",
            network, [])


def check_assets(c, run, dist):
    script_hash = "'sha256-" + base64.b64encode(
        hashlib.sha256((dist / "app.js").read_bytes()).digest()).decode() + "'"
    policy = {"default-src": ["'self'"], "script-src": ["'self'", script_hash],
              "style-src": ["'self'", "'unsafe-inline'"], "img-src": ["'self'", "data:"],
              "connect-src": ["ipc:", "http://ipc.localhost"]}
    served = {e["uri"]: e for e in run.all("served", label="asset")}
    document = run.first("served", label="document")
    files = sorted(p for p in dist.iterdir() if p.is_file())
    c.expect("the page has files to serve", bool(files))
    for path in files:
        uri = f"{PAGE_ORIGIN}/{path.name}"
        entries = [("start address", document)] if path.name == "index.html" else []
        entries.append((path.name, served.get(uri)))
        for name, record in entries:
            response = (record or {}).get("response", {})
            if not c.expect(f"{name}: answered by the host", record and record["how"] == "at_once"
                            and response, str(record)[:300]):
                continue
            facts = {
                "status": (response["status"], response["reason"]),
                "type": header(response, "Content-Type"),
                "acao": header(response, "Access-Control-Allow-Origin"),
                "bytes": response["body_sha256"] == hashlib.sha256(path.read_bytes()).hexdigest(),
            }
            want = {"status": (200, "OK"), "type": MEDIA_TYPES.get(path.suffix),
                    "acao": PAGE_ORIGIN, "bytes": True}
            c.equal(f"{name}: 200 OK, media type, ACAO, the file's bytes", facts, want)
            csp = header(response, "Content-Security-Policy")
            if path.suffix == ".html":
                c.equal(f"{name}: the policy with the script's hash", policy_directives(csp), policy)
            else:
                c.equal(f"{name}: no policy on a non-document", csp, None)


def answer_of(run, label):
    record = run.first("served", label=label) or {}
    return record, record.get("response", {})


def channel_answers(run):
    """Callback id -> payload of every answer posted to the page."""
    answers = {}
    for event in run.all("post_web_message_json"):
        try:
            message = json.loads(json.loads(event["json"]))
            answers.setdefault(message["id"], []).append(message.get("payload"))
        except (ValueError, KeyError, TypeError):
            answers.setdefault("unreadable", []).append(event["json"])
    return answers


def check_bridge(c, run):
    windows = {e["label"]: e for e in run.all("window")}
    start = windows.get("start")
    if not c.expect("the scenario reached the bridge", start and "channel-leave-again" in windows,
                    run.tail()):
        return
    c.expect("starts maximized with its frame", start["zoomed"] and start["style"] & FRAME_STYLE
             == FRAME_STYLE, str(start))

    def full(name):
        w = windows.get(name, {})
        return w.get("rect") == w.get("monitor") and w.get("style", FRAME_STYLE) & FRAME_STYLE == 0

    def restored(name):
        w = windows.get(name, {})
        return (w.get("rect"), w.get("style"), w.get("zoomed")) == (
            start["rect"], start["style"], start["zoomed"])

    posts = [("query", 100, False), ("enter", 110, None), ("query-full", 120, True),
             ("leave", 140, None)]
    for label, callback, payload in posts:
        record, response = answer_of(run, label)
        c.equal(f"POST {label}: answered at once, 200, ACAO, the result for its callback",
                (record.get("how"), response.get("status"),
                 header(response, "Access-Control-Allow-Origin"), response.get("body")),
                ("at_once", 200, PAGE_ORIGIN, json.dumps({"id": callback, "payload": payload},
                                                          separators=(",", ":"))))
    c.expect("POST enter: borderless on the whole monitor", full("post-enter"),
             str(windows.get("post-enter")))
    record, response = answer_of(run, "wrong-token")
    c.expect("POST with a wrong token: held unanswered while its document lives "
             "(released later without anything the page may read)",
             record.get("how") == "deferred"
             and header(response, "Access-Control-Allow-Origin") is None
             and not response.get("body"), str(record)[:400])
    c.expect("POST with a wrong token: nothing changed", full("post-wrong-token"))
    c.expect("POST leave: the maximized window back", restored("post-leave"),
             str(windows.get("post-leave")))

    answers = channel_answers(run)
    c.equal("channel enter / query / leave: one answer each",
            (answers.get(150), answers.get(170), answers.get(180)), ([None], [True], [None]))
    c.expect("channel enter: borderless on the whole monitor", full("channel-enter"))
    c.expect("channel with a wrong token: never answered, nothing changed",
             160 not in answers and 161 not in answers and full("channel-wrong-token"),
             str(answers))
    c.expect("channel leave: the maximized window back", restored("channel-leave"))

    record, response = answer_of(run, "bodyless")
    c.equal("body-less POST: answered at once with 411 Length Required, readable by the page",
            (record.get("how"), response.get("status"), response.get("reason"),
             header(response, "Access-Control-Allow-Origin")),
            ("at_once", 411, "Length Required", PAGE_ORIGIN))
    c.expect("body-less POST: nothing done before the page resends it", restored("post-bodyless"))
    c.equal("the same request by the message channel: answered once", answers.get(190), [None])
    c.expect("the same request by the message channel: full screen", full("bodyless-resent"))
    c.expect("and back", restored("channel-leave-again") and answers.get(200) == [None])
    c.equal("no unreadable answer on the channel", answers.get("unreadable"), None)

    hwnd = int(start["hwnd"], 16)
    c.equal("taskbar told of each change, for the main window (true, false, ...)", run.marks,
            [(hwnd, True), (hwnd, False)] * 3)


def check_refused_responses(c, run):
    once = run.first("served", label="response-refused-once") or {}
    response = once.get("response", {})
    c.equal("no response could be made once: the plain 500 fallback, at once, with its reason",
            (once.get("how"), response.get("status"), bool(response.get("reason"))),
            ("at_once", 500, True))
    twice = run.first("served", label="response-refused-twice") or {}
    c.equal("no response could be made at all: the request is held, never sent to the network",
            twice.get("how"), "deferred")


def check_window_events(c, run):
    moving, moved = run.first("moving"), run.first("window_moved")
    told = [e for e in run.all("parent_moved")
            if moving and moved and moving["seq"] < e["seq"] < moved["seq"]]
    c.expect("a window move is passed on (NotifyParentWindowPositionChanged)", told, run.tail())
    new_window = run.first("new_window_requested") or {}
    c.equal("a new-window request is handled and opens nothing",
            (new_window.get("has_handler"), new_window.get("handled"),
             new_window.get("new_window_set")), (True, True, False))
    failed = run.first("process_failed")
    close = run.first("close_requested")
    reloads = [e for e in run.all("reload") + run.all("navigate")[1:]
               if failed and close and failed["seq"] < e["seq"] < close["seq"]]
    c.expect("a page-process failure reloads the page", failed and reloads, run.tail())
    c.expect("the page was loaded again", len(run.all("page_loaded")) >= 2)


def check_closed(c, run, tag):
    close = run.first("close_requested")
    closed = [e for e in run.all("controller_closed") if close and e["seq"] > close["seq"]]
    c.expect(f"[{tag}] closing: the controller is closed while its window still exists",
             closed and closed[0]["parent_alive"], str(closed) or run.tail())
    c.equal(f"[{tag}] closing: exit code 0", run.code, 0)
    end = run.first("process_exit")
    c.equal(f"[{tag}] closing: every object of the web view released, no request pending",
            end and (end["live"], end["pending_requests"]), ([], 0))
    started = run.all("browser_process_started")
    exited = [e for e in run.all("browser_process_exited") if end and e["seq"] < end["seq"]]
    c.expect(f"[{tag}] closing: the program ends after its browser process, holding the lock until then",
             # A host that never asks for its browser process cannot wait for it.
             started and len(exited) == len(started) and all(e["lock_held"] for e in exited[-1:]),
             str(exited) or run.tail())
    c.equal(f"[{tag}] the host called nothing the fake runtime lacks",
            [e["method"] for e in run.all("unimplemented")], [])
    wineserver_wait()
    c.equal(f"[{tag}] no window remains", find_windows("MURBO BINGO") + find_windows("Error"), [])


def check_data_folder_policies(c, exe, work_dir, assets, folder, data_folder):
    """The folder the host checks and guards is the one the runtime keeps
    its profile in, in every case of the machine's UserDataFolder policy
    (under wine every process has high integrity, for which the loader reads
    the machine's policy only). The fake runtime reports the folder that
    Microsoft's loader handed it (none: the runtime's documented default
    beside the program) and whether the host's save guard holds its lock
    file there."""
    star, own = work_dir / "policy-star", work_dir / "policy-program"
    default = exe.parent / f"{PROGRAM}.WebView2"
    cases = [("no policy", {}, data_folder),
             ("only *", {"*": windows_path(star)}, windows_path(star)),
             ("the program's value", {PROGRAM: windows_path(own)}, windows_path(own)),
             ("the program's value and *", {PROGRAM: windows_path(own), "*": windows_path(star)},
              windows_path(own)),
             ("an empty value for the program, and *", {PROGRAM: "", "*": windows_path(star)},
              windows_path(default)),
             ("a relative value for the program", {PROGRAM: "relative-data"},
              windows_path(exe.parent / "relative-data"))]
    for name, values, expected in cases:
        name = f"data folder policy: {name}"
        tag = f"[{name}]"
        policies = dict(folder, UserDataFolder=values) if values else folder
        try:
            run = Run(exe, work_dir, "start", assets, policies)
            env = run.first("create_environment") or {}
            c.equal(f"{tag} the runtime keeps its profile in the expected folder",
                    env.get("profile_folder"), expected)
            c.expect(f"{tag} and the host guards that very folder", env.get("profile_guarded"),
                     run.tail())
            check_closed(c, run, name)
        finally:
            for made in (default, exe.parent / "relative-data"):
                shutil.rmtree(made, ignore_errors=True)


def check_browser_exit(c, run):
    envs = run.all("create_environment")
    c.equal("lost browser process: a second environment from the loader", len(envs), 2)
    failed = run.first("process_failed")
    first_closed = run.first("controller_closed", controller=1)
    second = run.first("create_controller", environment=2)
    c.expect("lost browser process: the old controller closed before the new one is made",
             failed and first_closed and second and failed["seq"] < first_closed["seq"] < second["seq"],
             run.tail())
    navigate = run.first("navigate", webview=2)
    script = run.first("add_script_completed", webview=2)
    c.expect("lost browser process: the new web view gets the script, then the page",
             navigate and script and script["seq"] < navigate["seq"]
             and navigate["uri"] == START_URL, run.tail())


def check_unusable_runtime(c, exe, work_dir, assets, policies):
    """A runtime the loader finds but cannot start. Its completion handler
    failing comes back from the real loader as "file not found": for the
    user there is no runtime, so the missing-runtime dialog, then 101, and no
    main window under or after it. Its entry point failing comes back as
    that failure itself: the line on standard error and 101, no dialog."""
    for scenario, dialog in (("environment-fails", True), ("entry-fails", False)):
        tag = f"[runtime {scenario}]"
        log = work_dir / f"{scenario}.jsonl"
        log.unlink(missing_ok=True)
        env = dict(os.environ, MURBO_FAKE_RUNTIME_LOG=windows_path(log),
                   MURBO_FAKE_RUNTIME_SCENARIO=scenario,
                   MURBO_FAKE_RUNTIME_ASSETS="|".join(assets))
        clear_policies()
        set_policies(policies)
        app = WineProcess(str(exe), env=env)
        try:
            # The X side, looked at often from the start: any main window seen
            # at any moment counts.
            seen, main_seen = [], set()
            deadline = time.monotonic() + 90
            while time.monotonic() < deadline and app.poll() is None and not seen:
                time.sleep(0.05)
                seen = find_windows("Error")
                main_seen.update(find_windows("MURBO BINGO"))
            c.equal(f"{tag} missing-runtime dialog {'shown' if dialog else 'not shown'}",
                    len(seen) == 1, dialog)
            if seen:
                time.sleep(0.5)
                main_seen.update(find_windows("MURBO BINGO"))
                c.equal(f"{tag} no main window before or under the dialog (X)", sorted(main_seen),
                        [])
                x("xdotool", "windowactivate", "--sync", seen[0])
                x("xdotool", "key", "Return")
            err = app.finish()
        finally:
            clear_policies()
        c.equal(f"{tag} start-up fails with 101", app.returncode, 101)
        lines = err.strip().splitlines()
        c.expect(f"{tag} one line: Unable to start MURBO BINGO: creating the WebView2 environment",
                 len(lines) == 1 and lines[0].startswith(
                     "Unable to start MURBO BINGO: creating the WebView2 environment"), err[-500:])
        events = [json.loads(line) for line in log.read_text(errors="replace").splitlines()
                  if line.strip()] if log.is_file() else []
        made = [e for e in events if e.get("event") == "create_environment"]
        c.expect(f"{tag} asked of the runtime through Microsoft's loader",
                 made and made[0]["loader_dll"].lower().endswith("\\bin\\webview2loader.dll"),
                 str(made)[:500])
        # The runtime's side: every window of the host shown from its first
        # call on, and what was visible as the environment was asked for and
        # as its failure was answered.
        watch = [e for e in events if e.get("event") == "window_watch"]
        shown = [e["title"] for e in events if e.get("event") == "window_shown"]
        visible = [e.get("visible_windows") for e in events
                   if e.get("event") in ("create_environment", "environment_failing")]
        c.expect(f"{tag} the runtime watched the host's windows",
                 watch and watch[0]["installed"], str(watch))
        c.equal(f"{tag} no main window at any moment (the runtime's log)",
                ("MURBO BINGO" in shown, [v for v in visible if v]), (False, []))
        wineserver_wait()
        c.equal(f"{tag} no window remains", find_windows("MURBO BINGO") + find_windows("Error"), [])


def save_status_of(events):
    """The status the page's save-status script starts from, as the runtime received it."""
    added = [e for e in events if e["event"] == "add_script"]
    found = re.search(r'let status = "(\w+)";', added[0]["script"]) if added else None
    return found.group(1) if found else None


def unix_path(prefix, windows):
    drive, rest = windows.split(":", 1)
    return Path(prefix) / f"drive_{drive.lower()}" / rest.strip("\\").replace("\\", "/")


class Held:
    """A start of the program in the "hold" scenario: its window stays open,
    with the policies set, until release()."""

    def __init__(self, exe, work_dir, name, assets, policies):
        work_dir.mkdir(parents=True, exist_ok=True)
        self.log = work_dir / f"{name}.jsonl"
        self.release_file = work_dir / f"{name}.release"
        self.save_file = work_dir / f"{name}.save"
        self.log.unlink(missing_ok=True)
        self.release_file.unlink(missing_ok=True)
        self.save_file.unlink(missing_ok=True)
        env = dict(os.environ,
                   MURBO_FAKE_RUNTIME_LOG=windows_path(self.log),
                   MURBO_FAKE_RUNTIME_SCENARIO="hold",
                   MURBO_FAKE_RUNTIME_RELEASE=windows_path(self.release_file),
                   MURBO_FAKE_RUNTIME_SAVE=windows_path(self.save_file),
                   MURBO_FAKE_RUNTIME_ASSETS="|".join(assets))
        if policies is not None:
            clear_policies()
            for key, value in policies.items():
                set_policy(key, value)
        self.process = WineProcess(str(exe), env=env)
        self.events = []

    def read(self):
        self.events = []
        if self.log.is_file():
            for line in self.log.read_text(errors="replace").splitlines():
                try:
                    self.events.append(json.loads(line))
                except json.JSONDecodeError:
                    pass
        return self.events

    def wait_for(self, predicate, timeout=60):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if any(predicate(e) for e in self.read()):
                return True
            if self.process.poll() is not None:
                return any(predicate(e) for e in self.read())
            time.sleep(0.2)
        return False

    def release(self, clear=True):
        self.release_file.write_text("go")
        try:
            _, self.stderr = self.process.communicate(timeout=120)
            self.code = self.process.returncode
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.code, self.stderr = "timeout", ""
        if clear:
            clear_policies()
        self.read()
        return self.code


def posted_statuses(events):
    statuses = []
    for e in events:
        if e["event"] == "post_web_message_json":
            try:
                message = json.loads(e["json"])
            except json.JSONDecodeError:
                continue
            if isinstance(message, dict) and "murboSaveStatus" in message:
                statuses.append(message["murboSaveStatus"])
    return statuses


def check_two_copies(c, exe, work_dir, assets, policies):
    first = Held(exe, work_dir, "first-copy", assets, policies)
    try:
        c.expect("[two copies] the first window is open",
                 first.wait_for(lambda e: e["event"] == "holding"), str(first.read()[-5:]))
        # A second start while the first is open, on the same data folder,
        # with the policies as they are (no wineserver wait: the first runs).
        second = Held(exe, work_dir, "second-copy", assets, None)
        second.release_file.write_text("go")
        second_code = second.release(clear=False)
    finally:
        first.release()
    c.equal("[two copies] the first window's page starts saving", save_status_of(first.events),
            "saving")
    c.equal("[two copies] the second window's page is told at once that it does not save",
            save_status_of(second.events), "held")
    c.equal("[two copies] both end with exit code 0", (first.code, second_code), (0, 0))
    c.equal("[two copies] nothing more is said to either page",
            (posted_statuses(first.events), posted_statuses(second.events)), ([], []))
    third = Run(exe, work_dir, "start", assets, policies)
    c.equal("[two copies] once both have gone, the next window saves",
            save_status_of(third.events), "saving")


def fill(folder):
    """Takes every free byte of the file system that holds `folder`."""
    with open(folder / "filler", "wb", buffering=0) as out:
        for size in (1 << 16, 512):
            try:
                while True:
                    out.write(b"\xa5" * size)
            except OSError:
                pass


def check_filling_disk(c, exe, work_dir, assets, policies, data_folder):
    if os.geteuid() != 0:
        print("skipped: the data folder on a small tmpfs needs root for the mount")
        return
    folder = unix_path(os.environ["WINEPREFIX"], data_folder)
    folder.mkdir(parents=True, exist_ok=True)
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=4m", "tmpfs", str(folder)], check=True)
    try:
        held = Held(exe, work_dir, "filling-disk", assets, policies)
        try:
            c.expect("[full disk] the window is open",
                     held.wait_for(lambda e: e["event"] == "holding"), str(held.read()[-5:]))
            fill(folder)
            filled = time.monotonic()
            c.expect("[full disk] the page is told within seconds that saves do not reach the disk",
                     held.wait_for(lambda e: "full" in posted_statuses([e]), timeout=15),
                     str(held.read()[-5:]))
            print(f"the page was told {time.monotonic() - filled:.1f} s after the disk filled")
            (folder / "filler").unlink()
            c.expect("[full disk] and told again once there is room",
                     held.wait_for(lambda e: "saving" in posted_statuses([e]), timeout=15),
                     str(held.read()[-5:]))
        finally:
            held.release()
        c.equal("[full disk] what the page was told, in order", posted_statuses(held.events),
                ["full", "saving"])
        c.equal("[full disk] exit code 0", held.code, 0)
        c.equal("[full disk] no write check file is left",
                sorted(p.name for p in folder.iterdir() if p.name.startswith(".murbo-write-check")), [])
    finally:
        wineserver_wait()
        subprocess.run(["umount", "-l", str(folder)])


def check_failing_disk_save(c, exe, work_dir, assets, policies, data_folder):
    """ext4 with errors=remount-ro refuses every write after an error while
    its free space and flags look fine: only the proof at a save finds it."""
    if os.geteuid() != 0:
        print("skipped: the ext4 image on a loop device needs root")
        return
    folder = unix_path(os.environ["WINEPREFIX"], data_folder)
    folder.mkdir(parents=True, exist_ok=True)
    image = work_dir / "failing-disk.ext4"
    subprocess.run(["truncate", "-s", "64M", str(image)], check=True)
    subprocess.run(["mkfs.ext4", "-q", "-F", str(image)], check=True)
    subprocess.run(["mount", "-o", "loop,errors=remount-ro", str(image), str(folder)], check=True)
    try:
        held = Held(exe, work_dir, "failing-disk", assets, policies)
        try:
            c.expect("[failing disk] the window is open",
                     held.wait_for(lambda e: e["event"] == "holding"), str(held.read()[-5:]))
            held.save_file.touch()
            c.expect("[failing disk] a save on a sound disk is sent",
                     held.wait_for(lambda e: e["event"] == "message_sent" and e["label"] == "save",
                                   timeout=10), str(held.read()[-5:]))
            device = subprocess.run(["findmnt", "-n", "-o", "SOURCE", str(folder)], check=True,
                                    capture_output=True, text=True).stdout.strip()
            Path(f"/sys/fs/ext4/{os.path.basename(device)}/trigger_fs_error").write_text("murbo check")
            # Past a periodic look, which sees room and no read-only mark.
            time.sleep(4.5)
            c.equal("[failing disk] the looks alone do not see it", posted_statuses(held.read()), [])
            saved = time.monotonic()
            held.save_file.touch()
            told = held.wait_for(lambda e: "full" in posted_statuses([e]), timeout=10)
            took = time.monotonic() - saved
            c.expect("[failing disk] the page is told within a second of the save",
                     told and took < 1.5, f"{took:.2f} s; {held.read()[-5:]}")
            print(f"the page was told {took:.2f} s after the save")
        finally:
            held.release()
        c.equal("[failing disk] exit code 0", held.code, 0)
    finally:
        wineserver_wait()
        subprocess.run(["umount", "-l", str(folder)])
        image.unlink(missing_ok=True)


def main(argv):
    if len(argv) != 4:
        sys.exit(__doc__)
    build_dir, dist, work_dir = (Path(a).resolve() for a in argv[1:])
    exe = build_dir / "bin" / PROGRAM
    runtime_dir = build_dir / "fake-webview2-runtime"
    c = Checks()
    if not c.expect("fake runtime built", (runtime_dir / "EBWebView/x64/EmbeddedBrowserWebView.dll")
                    .is_file(), str(runtime_dir)):
        return 1
    loader = pefile.PE(str(exe.with_name("WebView2Loader.dll")), fast_load=True)
    loader.parse_data_directories([pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    strings = {k.decode(): v.decode() for info in loader.FileInfo for entry in info
               if hasattr(entry, "StringTable") for table in entry.StringTable
               for k, v in table.entries.items()}
    c.equal("beside the program: Microsoft's WebView2 loader",
            (strings.get("CompanyName"), strings.get("OriginalFilename")),
            ("Microsoft Corporation", "WebView2Loader.dll"))
    # Local AppData joined with the identifier the build wrote.
    data_folder = f"{local_app_data(os.environ['WINEPREFIX'])}\\{identity.load(build_dir)['identifier']}"
    version = sdk_version(build_dir)
    c.expect("the SDK's version is known", version, str(build_dir / "CMakeCache.txt"))
    assets = sorted(p.name for p in dist.iterdir() if p.is_file())
    folder = {"BrowserExecutableFolder": windows_path(runtime_dir)}

    run = Run(exe, work_dir, "full", assets, folder)
    if check_started(c, run, data_folder, version):
        check_settings(c, run)
        check_start_order(c, run)
        check_assets(c, run, dist)
        check_bridge(c, run)
        check_refused_responses(c, run)
        check_window_events(c, run)
    check_closed(c, run, "full")

    check_data_folder_policies(c, exe, work_dir, assets, folder, data_folder)

    run = Run(exe, work_dir, "browser-exit", assets, folder)
    check_browser_exit(c, run)
    check_closed(c, run, "lost browser process")

    check_unusable_runtime(c, exe, work_dir, assets, folder)

    check_two_copies(c, exe, work_dir, assets, folder)
    check_filling_disk(c, exe, work_dir, assets, folder, data_folder)
    check_failing_disk_save(c, exe, work_dir, assets, folder, data_folder)

    print(f"{c.passed} passed, {c.failed} failed")
    return 1 if c.failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
