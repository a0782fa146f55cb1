#!/usr/bin/env python3
"""Checks the optional signing of the Windows programs (scripts/sign-windows.sh,
used by scripts/build-windows.sh and, through makensis, by
scripts/package-windows.sh) with a throwaway certificate made here.

usage: sign_check.py EXE WORK_DIR

Without MURBO_SIGN_PFX the script leaves a file byte for byte as it was. With
a certificate (a self-signed one, in a password-protected PKCS#12 file) the
program verifies with osslsigncode against that certificate; with a
time-stamp server (a local RFC 3161 server run here on openssl ts) it also
carries a time stamp that verifies against the server's certificate. A wrong
password fails with the file untouched. With WINEPREFIX and DISPLAY set, the
installer built with the certificate is signed, and so is the uninstaller
it installs (installed silently into WORK_DIR and removed again). Prints
"N passed, N failed"; exits 1 on a failure.
"""
import hashlib
import http.server
import os
import shutil
import subprocess
import sys
import threading
from pathlib import Path

import identity
from checks import Checks

ROOT = Path(__file__).resolve().parents[2]
SIGN = ROOT / "scripts" / "sign-windows.sh"
PASSWORD = "throwaway pass"
SIGNER = "MURBO BINGO test signer"


def run(*args, env=None, timeout=300, stdin=None):
    return subprocess.run([str(a) for a in args], capture_output=True, text=True, env=env,
                          timeout=timeout, errors="replace", input=stdin)


def make_certificates(work):
    """A code-signing certificate in a PKCS#12 file, and a time-stamping one."""
    run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
        "-subj", f"/CN={SIGNER}", "-keyout", work / "signer.key", "-out", work / "signer.pem",
        "-addext", "extendedKeyUsage=codeSigning")
    run("openssl", "pkcs12", "-export", "-in", work / "signer.pem", "-inkey", work / "signer.key",
        "-out", work / "signer.pfx", "-passout", f"pass:{PASSWORD}")
    run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
        "-subj", "/CN=MURBO BINGO test time stamps", "-keyout", work / "tsa.key",
        "-out", work / "tsa.pem", "-addext", "extendedKeyUsage=critical,timeStamping")
    (work / "tsa.serial").write_text("01\n")
    (work / "tsa.cnf").write_text(f"""[ tsa ]
default_tsa = local
[ local ]
dir = {work}
serial = $dir/tsa.serial
crypto_device = builtin
signer_cert = $dir/tsa.pem
signer_key = $dir/tsa.key
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha1, sha256, sha384, sha512
accuracy = secs:1
ordering = yes
tsa_name = yes
ess_cert_id_chain = no
ess_cert_id_alg = sha256
""")


class TimeStamps(http.server.BaseHTTPRequestHandler):
    """An RFC 3161 server: each query answered by openssl ts -reply."""
    work = None

    def do_POST(self):
        query = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        (self.work / "query.tsq").write_bytes(query)
        made = run("openssl", "ts", "-reply", "-config", self.work / "tsa.cnf",
                   "-queryfile", self.work / "query.tsq", "-out", self.work / "reply.tsr")
        if made.returncode != 0:
            self.send_error(500, made.stderr[-200:])
            return
        reply = (self.work / "reply.tsr").read_bytes()
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, *args):
        pass


def sign_env(work, timestamp_url=None, password=PASSWORD):
    env = {k: v for k, v in os.environ.items() if not k.startswith("MURBO_SIGN_")}
    env.update(MURBO_SIGN_PFX=str(work / "signer.pfx"), MURBO_SIGN_PASSWORD=password)
    if timestamp_url:
        env["MURBO_SIGN_TIMESTAMP_URL"] = timestamp_url
    return env


def verify(work, path):
    return run("osslsigncode", "verify", "-in", path, "-CAfile", work / "signer.pem",
               "-TSA-CAfile", work / "tsa.pem")


def digest(path):
    return hashlib.sha256(Path(path).read_bytes()).hexdigest()


def check_program(c, exe, work):
    unsigned = work / "unsigned.exe"
    shutil.copyfile(exe, unsigned)
    plain = {k: v for k, v in os.environ.items() if not k.startswith("MURBO_SIGN_")}
    before = digest(unsigned)
    done = run("bash", SIGN, unsigned, env=plain)
    c.equal("no certificate named: nothing signed, the same bytes", (done.returncode,
            digest(unsigned)), (0, before))
    c.expect("the built program carries no signature", verify(work, unsigned).returncode != 0)

    signed = work / "signed.exe"
    shutil.copyfile(exe, signed)
    done = run("bash", SIGN, signed, env=sign_env(work))
    check = verify(work, signed)
    c.expect("signed: verifies against the certificate", done.returncode == 0
             and check.returncode == 0 and "Signature verification: ok" in check.stdout,
             done.stderr + check.stdout[-800:] + check.stderr[-400:])
    c.expect("signed: the signer is the named certificate", SIGNER in check.stdout,
             check.stdout[-800:])
    c.expect("signed without a server: no time stamp",
             "Timestamp Server Signature verification" not in check.stdout, check.stdout[-800:])
    again = run("bash", SIGN, signed, env=sign_env(work))
    check = verify(work, signed)
    c.expect("signed again: one signature, in place of the old",
             again.returncode == 0 and "Number of verified signatures: 1" in check.stdout,
             check.stdout[-800:])

    refused = work / "refused.exe"
    shutil.copyfile(exe, refused)
    done = run("bash", SIGN, refused, env=sign_env(work, password="wrong"))
    c.expect("a wrong password fails and says so", done.returncode != 0
             and "could not sign" in done.stderr, done.stderr[-500:])
    c.equal("a wrong password leaves the file as it was, nothing beside it",
            (digest(refused), sorted(p.name for p in work.glob("refused.exe*"))),
            (before, ["refused.exe"]))

    TimeStamps.work = work
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), TimeStamps)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        stamped = work / "stamped.exe"
        shutil.copyfile(exe, stamped)
        url = f"http://127.0.0.1:{server.server_address[1]}/"
        done = run("bash", SIGN, stamped, env=sign_env(work, url))
        check = verify(work, stamped)
    finally:
        server.shutdown()
    c.expect("signed with a time-stamp server: signature and time stamp verify",
             done.returncode == 0 and check.returncode == 0
             and "Timestamp Server Signature verification: ok" in check.stdout,
             done.stderr[-500:] + check.stdout[-1200:])


def check_installer(c, work, ident):
    out = work / "packages"
    env = dict(sign_env(work), MURBO_PACKAGE_OUT=str(out))
    done = run("bash", ROOT / "scripts" / "package-windows.sh", env=env, timeout=600)
    setup = out / f"{ident['package_name']}-{ident['version']}-windows-x64-setup.exe"
    if not c.expect("signed installer built", done.returncode == 0 and setup.is_file(),
                    done.stderr[-800:]):
        return
    check = verify(work, setup)
    c.expect("installer: signature verifies", check.returncode == 0, check.stdout[-800:])
    if "WINEPREFIX" not in os.environ:
        return
    wine = "/usr/lib/wine/wine64"
    folder = work / "installed"
    shutil.rmtree(folder, ignore_errors=True)
    target = "Z:" + str(folder).replace("/", "\\")
    installed = run(wine, setup, "/S", f"/D={target}")
    run("/usr/lib/wine/wineserver", "-w")
    uninstaller = folder / "Uninstall MURBO BINGO.exe"
    # 4: installed, without a WebView2 runtime registered (none in this prefix).
    if c.expect("installed silently for the check", installed.returncode in (0, 4)
                and uninstaller.is_file(), installed.stderr[-500:]):
        check = verify(work, uninstaller)
        c.expect("the installed uninstaller: signature verifies", check.returncode == 0,
                 check.stdout[-800:])
        run(wine, uninstaller, "/S")
        run("/usr/lib/wine/wineserver", "-w")
    shutil.rmtree(folder, ignore_errors=True)


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__)
    exe, work = Path(argv[1]).resolve(), Path(argv[2]).resolve()
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    c = Checks()
    make_certificates(work)
    if c.expect("throwaway certificates made", (work / "signer.pfx").is_file()
                and (work / "tsa.pem").is_file()):
        check_program(c, exe, work)
        # The executable sits in BUILD_DIR/bin, the identity in BUILD_DIR/identity.
        check_installer(c, work, identity.load(exe.parent.parent))
    print(f"{c.passed} passed, {c.failed} failed")
    return 1 if c.failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
