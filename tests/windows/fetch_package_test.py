#!/usr/bin/env python3
"""Tests of cmake/webview2-sdk/fetch_package.py, the restore without dotnet:
its content hash must be NuGet's (a signed package hashed as it was before
signing), and a package whose hash differs from the lock file's is refused
and leaves nothing unpacked; the source comes from the user's NuGet.Config,
through its v3 service index. No network: curl is replaced by a stub that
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

INDEX = {"version": "3.0.0", "resources": [
    {"@id": "https://feed.example/query", "@type": "SearchQueryService"},
    {"@id": "https://feed.example/flat/", "@type": "PackageBaseAddress/3.0.0"}]}


def run_fetch(work, served, expected_hash, config=CONFIG):
    """fetch_package.py with a lock file naming `expected_hash`, a NuGet.Config
    (None: none at all) and a curl that answers only the enabled v3 source's
    index and the package under its base address, and logs what it was asked."""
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
    (work / "index.json").write_text(json.dumps(INDEX))
    url = "https://feed.example/flat/microsoft.web.webview2/9.9.9/microsoft.web.webview2.9.9.9.nupkg"
    curl.write_text("#!/bin/sh\n"
                    f"for a; do url=$a; done; echo \"$url\" >>{work / 'asked'}\n"
                    "case $url in\n"
                    f"  https://feed.example/v3/index.json) exec cat {work / 'index.json'};;\n"
                    f"  {url}) exec cat {work / 'served.nupkg'};;\n"
                    "  *) exit 22;;\n"
                    "esac\n")
    curl.chmod(curl.stat().st_mode | stat.S_IEXEC)
    env = dict(os.environ, PATH=f"{bin_dir}:{os.environ['PATH']}",
               NUGET_CONFIG=str(work / "NuGet.Config"))
    if config is not None:
        (work / "NuGet.Config").write_text(config)
    return subprocess.run([sys.executable, str(sdk / "fetch_package.py"), str(work / "packages")],
                          capture_output=True, text=True, env=env)


def main(argv):
    c = Checks()
    for signed in (False, True):
        data, unsigned = package(signed)
        c.equal(f"content hash of a{' signed' if signed else 'n unsigned'} package is the "
                "unsigned bytes' SHA-512", fetch_package.content_hash(data), b64sha512(unsigned))

    data, _ = package(signed=True)
    good = fetch_package.content_hash(data)
    with tempfile.TemporaryDirectory() as tmp:
        run = run_fetch(Path(tmp), data, good)
        folder = Path(tmp) / "packages" / "microsoft.web.webview2" / "9.9.9"
        c.expect("a package with the locked hash is unpacked",
                 run.returncode == 0 and (folder / "build/native/include/WebView2.h").is_file()
                 and not (folder / ".signature.p7s").exists(), run.stdout + run.stderr)
        asked = (Path(tmp) / "asked").read_text().split()
        c.equal("only the enabled v3 source after <clear/> is asked, index first",
                [u.split("/")[2] for u in asked], ["feed.example", "feed.example"])
    with tempfile.TemporaryDirectory() as tmp:
        run = run_fetch(Path(tmp), data, good, config=None)
        c.expect("without a NuGet.Config it stops and says how to name a source",
                 run.returncode != 0 and "NuGet v3 source" in run.stderr
                 and not (Path(tmp) / "asked").exists(), run.stdout + run.stderr)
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
