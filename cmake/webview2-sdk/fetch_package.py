#!/usr/bin/env python3
"""Fetches the WebView2 SDK package without the .NET SDK.

The same package, by name and version, that `dotnet restore` takes: the
version and content hash come from packages.lock.json beside this script.
The NuGet sources are the user's own, from the NuGet client's user-level
NuGet.Config (on Linux ~/.nuget/NuGet/NuGet.Config, on Windows
%APPDATA%/NuGet/NuGet.Config; NUGET_CONFIG names another file). Where the user
has no such file, the source is the one the client itself starts with then:
the public gallery, https://api.nuget.org/v3/index.json. Each v3 source's
service index gives its package base address, from which the .nupkg is
downloaded with curl, as the client itself downloads it. Its content hash
is checked as the client checks it, and it is unpacked into
<packages>/<id>/<version>, the layout of a restored packages folder.

usage: fetch_package.py <packages folder>
"""

import base64
import hashlib
import io
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
PACKAGE_ID = "Microsoft.Web.WebView2"
SIGNATURE = ".signature.p7s"
# What the NuGet client writes into a user-level NuGet.Config it finds missing.
DEFAULT_SOURCE = "https://api.nuget.org/v3/index.json"


def locked_package():
    with open(os.path.join(HERE, "packages.lock.json"), encoding="utf-8") as f:
        lock = json.load(f)
    for packages in lock["dependencies"].values():
        if PACKAGE_ID in packages:
            entry = packages[PACKAGE_ID]
            return entry["resolved"], entry["contentHash"]
    raise SystemExit(f"fetch_package: {PACKAGE_ID} is not in packages.lock.json")


def config_file():
    """The NuGet.Config to read, and whether the user named it (NUGET_CONFIG)."""
    if os.environ.get("NUGET_CONFIG"):
        return os.environ["NUGET_CONFIG"], True
    if os.name == "nt" and os.environ.get("APPDATA"):
        return os.path.join(os.environ["APPDATA"], "NuGet", "NuGet.Config"), False
    return os.path.join(os.path.expanduser("~"), ".nuget", "NuGet", "NuGet.Config"), False


def package_sources():
    """The user's v3 sources; the client's default when the user has no
    configuration. A file that is there but unreadable, or that names no
    source, is the user's choice and stops the fetch rather than being
    silently replaced."""
    path, named = config_file()
    if not named and not os.path.lexists(path):
        return [DEFAULT_SOURCE]
    return v3_sources(path)


def v3_sources(path):
    """The enabled v3 package sources of a NuGet.Config, in its order."""
    try:
        root = ElementTree.parse(path).getroot()
    except (OSError, ElementTree.ParseError) as error:
        raise SystemExit(f"fetch_package: no NuGet source to fetch from: {path}: {error}. "
                         "Name a NuGet v3 source (its index.json) in that file as the NuGet "
                         "client does, or remove the file to use the public gallery "
                         f"({DEFAULT_SOURCE}), then build again.")
    disabled = {item.get("key") for item in root.iterfind("disabledPackageSources/add")
                if (item.get("value") or "").lower() == "true"}
    sources = []
    listed = root.find("packageSources")
    for item in listed if listed is not None else []:
        if item.tag == "clear":
            sources.clear()
        elif item.tag == "add" and item.get("key") not in disabled:
            url = item.get("value") or ""
            if url.startswith("https://") and (item.get("protocolVersion") == "3"
                                               or url.endswith("/index.json")):
                sources.append(url)
    if not sources:
        raise SystemExit(f"fetch_package: {path} names no enabled NuGet v3 source")
    return sources


def curl_get(curl, url):
    done = subprocess.run([curl, "--fail", "--silent", "--show-error", "--location",
                           "--retry", "3", url], stdout=subprocess.PIPE)
    return done.stdout if done.returncode == 0 else None


def package_base_address(curl, index_url):
    """The flat container of a v3 source, from its service index."""
    index = curl_get(curl, index_url)
    try:
        resources = json.loads(index)["resources"] if index else []
    except (ValueError, KeyError, TypeError):
        resources = []
    for resource in resources:
        if str(resource.get("@type", "")).startswith("PackageBaseAddress/3.0.0"):
            return str(resource["@id"]).rstrip("/")
    return None


def content_hash(data):
    """NuGet's content hash: SHA-512 of the package as it was before it was
    signed. A signed package has its signature as the last entry; the hash
    covers the bytes before that entry, the central directory without its
    record, and the end record with the counts and offsets of the unsigned
    package. An unsigned package is hashed whole."""
    end = data.rfind(b"PK\x05\x06")
    if end < 0:
        raise ValueError("not a zip archive")
    (_, _, _, on_disk, total, cd_size, cd_offset, comment) = struct.unpack(
        "<IHHHHIIH", data[end:end + 22])
    records = []
    pos = cd_offset
    while pos < cd_offset + cd_size:
        if data[pos:pos + 4] != b"PK\x01\x02":
            raise ValueError("damaged central directory")
        name_len, extra_len, comment_len = struct.unpack("<HHH", data[pos + 28:pos + 34])
        (local_offset,) = struct.unpack("<I", data[pos + 42:pos + 46])
        name = data[pos + 46:pos + 46 + name_len]
        length = 46 + name_len + extra_len + comment_len
        records.append((name, pos, length, local_offset))
        pos += length
    signature = [r for r in records if r[0] == SIGNATURE.encode()]
    digest = hashlib.sha512()
    if not signature:
        digest.update(data)
    else:
        _, _, sig_length, sig_offset = signature[0]
        digest.update(data[:sig_offset])
        for name, pos, length, _ in records:
            if name != SIGNATURE.encode():
                digest.update(data[pos:pos + length])
        record = bytearray(data[end:end + 22 + comment])
        struct.pack_into("<HHII", record, 8, on_disk - 1, total - 1, cd_size - sig_length,
                         sig_offset)
        digest.update(bytes(record))
    return base64.b64encode(digest.digest()).decode("ascii")


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    packages = sys.argv[1]
    version, expected = locked_package()
    lower = PACKAGE_ID.lower()
    target = os.path.join(packages, lower, version)
    marker = os.path.join(target, ".murbo-fetched")
    if os.path.exists(marker):
        with open(marker, encoding="ascii") as f:
            if f.read().strip() == expected:
                return
    # Restored earlier by dotnet: its copy of the package, if it has the
    # locked hash, is as good as a new download.
    restored = os.path.join(target, f"{lower}.{version}.nupkg")
    if os.path.isfile(restored) and os.path.isfile(os.path.join(target, "build", "native", "include",
                                                                "WebView2.h")):
        with open(restored, "rb") as f:
            if content_hash(f.read()) == expected:
                return
    curl = shutil.which("curl")
    if not curl:
        raise SystemExit("fetch_package: curl is missing (Debian: apt-get install curl)")
    data = None
    tried = []
    for source in package_sources():
        base = package_base_address(curl, source)
        if not base:
            tried.append(f"{source}: no package base address")
            continue
        url = f"{base}/{lower}/{version}/{lower}.{version}.nupkg"
        print(f"fetch_package: {PACKAGE_ID} {version} from {base} (no dotnet)")
        data = curl_get(curl, url)
        if data is not None:
            break
        tried.append(f"{url}: download failed")
    if data is None:
        path, named = config_file()
        hint = "" if named or os.path.lexists(path) else (
            f" (with no {path}, the public gallery is the source; name another there "
            "as the NuGet client does)")
        raise SystemExit(f"fetch_package: {PACKAGE_ID} {version} could not be fetched: "
                         + "; ".join(tried) + hint)
    got = content_hash(data)
    if got != expected:
        raise SystemExit(f"fetch_package: {PACKAGE_ID} {version} has content hash {got}, "
                         f"packages.lock.json records {expected}: refused")
    shutil.rmtree(target, ignore_errors=True)
    os.makedirs(os.path.dirname(target), exist_ok=True)
    staging = tempfile.mkdtemp(prefix=".fetch-", dir=os.path.dirname(target))
    with zipfile.ZipFile(io.BytesIO(data)) as archive:
        for info in archive.infolist():
            name = info.filename
            if name == SIGNATURE or name.endswith("/"):
                continue
            path = os.path.normpath(os.path.join(staging, name))
            if not path.startswith(staging + os.sep):
                raise SystemExit(f"fetch_package: entry {name!r} leaves the package folder")
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with archive.open(info) as source, open(path, "wb") as out:
                shutil.copyfileobj(source, out)
    with open(os.path.join(staging, f"{lower}.{version}.nupkg"), "wb") as f:
        f.write(data)
    with open(os.path.join(staging, ".murbo-fetched"), "w", encoding="ascii") as f:
        f.write(expected + "\n")
    os.rename(staging, target)


if __name__ == "__main__":
    main()
