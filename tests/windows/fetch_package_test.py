#!/usr/bin/env python3
"""Tests of cmake/webview2-sdk/fetch_package.py, the restore without dotnet:
its content hash must be NuGet's (a signed package hashed as it was before
signing), and a package whose hash differs from the lock file's is refused
and leaves nothing unpacked; the source comes from the user's NuGet.Config,
through its v3 service index, or is the public gallery when the user has no
NuGet configuration. No network: curl is replaced by a stub that
serves a service index and a package made here.

usage: fetch_package_test.py [RESTORED_NUPKG]
With the path of a package that dotnet restored, also checks that its hash
is the one the lock file records.
"""
import base64
import hashlib
import io
import json
import os
import stat
import subprocess
import sys
import tempfile
import zipfile
from pathlib import Path

from checks import Checks

ROOT = Path(__file__).resolve().parents[2]
SDK = ROOT / "cmake" / "webview2-sdk"
sys.path.insert(0, str(SDK))
import fetch_package  # noqa: E402


def package(signed, licence="licence\n"):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("build/native/include/WebView2.h", "// header\n" * 50)
        z.writestr("LICENSE.txt", licence)
    unsigned = buffer.getvalue()
    if not signed:
        return unsigned, unsigned
    # Signing appends the signature as the last entry, as NuGet does.
    with zipfile.ZipFile(buffer, "a", zipfile.ZIP_STORED) as z:
        z.writestr(".signature.p7s", os.urandom(300))
    return buffer.getvalue(), unsigned


def b64sha512(data):
    return base64.b64encode(hashlib.sha512(data).digest()).decode()


CONFIG = """<?xml version="1.0" encoding="utf-8"?>
<configuration>
  <packageSources>
    <add key="gone" value="https://gone.example/v3/index.json" protocolVersion="3" />
    <clear />
    <add key="old" value="https://old.example/api/v2" />
    <add key="off" value="https://off.example/v3/index.json" protocolVersion="3" />
    <add key="ours" value="https://feed.example/v3/index.json" />
  </packageSources>
  <disabledPackageSources>
    <add key="off" value="true" />
  </disabledPackageSources>
</configuration>
"""

def index(base):
    return {"version": "3.0.0", "resources": [
        {"@id": f"{base}/query", "@type": "SearchQueryService"},
        {"@id": f"{base}/flat/", "@type": "PackageBaseAddress/3.0.0"}]}


# The feeds the stub curl answers: a user's own, and the public gallery.
FEEDS = {"https://feed.example/v3/index.json": "https://feed.example",
         "https://api.nuget.org/v3/index.json": "https://api.nuget.org/v3"}


def run_fetch(work, served, expected_hash, config=CONFIG, where="named"):
    """fetch_package.py with a lock file naming `expected_hash`, a NuGet.Config
    (None: none at all) and a curl that answers only the feeds' indexes and the
    package under their base addresses, and logs what it was asked. `where` puts
    the NuGet.Config in a file named by NUGET_CONFIG ("named") or in the user's
    own place under an otherwise empty HOME ("home")."""
    sdk = work / "sdk"
    sdk.mkdir()
    (sdk / "fetch_package.py").write_bytes((SDK / "fetch_package.py").read_bytes())
    lock = {"version": 1, "dependencies": {"net10.0": {"Microsoft.Web.WebView2": {
        "type": "Direct", "requested": "[9.9.9, 9.9.9]", "resolved": "9.9.9",
        "contentHash": expected_hash}}}}
    (sdk / "packages.lock.json").write_text(json.dumps(lock))
    bin_dir = work / "bin"
    bin_dir.mkdir()
    (work / "served.nupkg").write_bytes(served)
    curl = bin_dir / "curl"
    cases = []
    for n, (index_url, base) in enumerate(FEEDS.items()):
        (work / f"index{n}.json").write_text(json.dumps(index(base)))
        package_url = f"{base}/flat/microsoft.web.webview2/9.9.9/microsoft.web.webview2.9.9.9.nupkg"
        cases.append(f"  {index_url}) exec cat {work / f'index{n}.json'};;\n"
                     f"  {package_url}) exec cat {work / 'served.nupkg'};;\n")
    curl.write_text("#!/bin/sh\n"
                    f"for a; do url=$a; done; echo \"$url\" >>{work / 'asked'}\n"
                    "case $url in\n" + "".join(cases) + "  *) exit 22;;\n"
                    "esac\n")
    curl.chmod(curl.stat().st_mode | stat.S_IEXEC)
    home = work / "home"
    home.mkdir()
    env = {k: v for k, v in os.environ.items() if k not in ("NUGET_CONFIG", "APPDATA")}
    env.update(PATH=f"{bin_dir}:{os.environ['PATH']}", HOME=str(home))
    if where == "named":
        env["NUGET_CONFIG"] = str(work / "NuGet.Config")
        file = work / "NuGet.Config"
    else:
        file = home / ".nuget" / "NuGet" / "NuGet.Config"
    if config is not None:
        file.parent.mkdir(parents=True, exist_ok=True)
        file.write_text(config)
    return subprocess.run([sys.executable, str(sdk / "fetch_package.py"), str(work / "packages")],
                          capture_output=True, text=True, env=env)


def asked_hosts(work):
    asked = work / "asked"
    return [u.split("/")[2] for u in asked.read_text().split()] if asked.exists() else []


def main(argv):
    c = Checks()
    for signed in (False, True):
        data, unsigned = package(signed)
        c.equal(f"content hash of a{' signed' if signed else 'n unsigned'} package is the "
                "unsigned bytes' SHA-512", fetch_package.content_hash(data), b64sha512(unsigned))

    data, _ = package(signed=True)
    good = fetch_package.content_hash(data)
    cleared = CONFIG.replace('<add key="ours" value="https://feed.example/v3/index.json" />', "")
    # Where the configuration is, what it says, and which hosts the fetch then
    # asks (index, then package), or None when it must stop without asking.
    sources = [
        ("a named NuGet.Config: only its enabled v3 source after <clear/>", "named", CONFIG,
         ["feed.example"] * 2, None),
        ("the user's own NuGet.Config under HOME comes before the public gallery", "home",
         CONFIG, ["feed.example"] * 2, None),
        ("no NuGet configuration at all: the public gallery, as the NuGet client does", "home",
         None, ["api.nuget.org"] * 2, None),
        ("a named NuGet.Config that is missing stops and says how to name a source", "named",
         None, [], "NuGet v3 source"),
        ("a user's NuGet.Config that cannot be read is not replaced by the gallery", "home",
         "<configuration><packageSources>", [], "no NuGet source to fetch from"),
        ("a user's NuGet.Config naming no source is not replaced by the gallery", "home",
         cleared, [], "names no enabled NuGet v3 source"),
    ]
    for what, where, config, hosts, error in sources:
        with tempfile.TemporaryDirectory() as tmp:
            run = run_fetch(Path(tmp), data, good, config=config, where=where)
            folder = Path(tmp) / "packages" / "microsoft.web.webview2" / "9.9.9"
            if error is None:
                ok = (run.returncode == 0 and (folder / "build/native/include/WebView2.h").is_file()
                      and not (folder / ".signature.p7s").exists())
            else:
                ok = run.returncode != 0 and error in run.stderr and not folder.exists()
            c.expect(what, ok and asked_hosts(Path(tmp)) == hosts,
                     f"asked {asked_hosts(Path(tmp))}: " + run.stdout + run.stderr)
    with tempfile.TemporaryDirectory() as tmp:
        tampered, _ = package(signed=True, licence="another licence\n")
        run = run_fetch(Path(tmp), tampered, good)
        c.expect("a package with another hash is refused",
                 run.returncode != 0 and "refused" in run.stderr, run.stdout + run.stderr)
        c.expect("and nothing of it is unpacked",
                 not (Path(tmp) / "packages" / "microsoft.web.webview2" / "9.9.9").exists())

    if len(argv) > 1 and Path(argv[1]).is_file():
        lock = json.loads((SDK / "packages.lock.json").read_text())
        locked = lock["dependencies"]["net10.0"]["Microsoft.Web.WebView2"]["contentHash"]
        c.equal("the package dotnet restored has the lock file's hash by this computation",
                fetch_package.content_hash(Path(argv[1]).read_bytes()), locked)
    print(f"{c.passed} passed, {c.failed} failed")
    return 1 if c.failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
