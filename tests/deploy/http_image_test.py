#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The http image of deploy/Containerfile, as far as a machine without a
container engine can build it: a root folder laid out as the http stage's
COPY lines say, with the build's programs and this machine's lighttpd (and
the shared objects it loads) in place of Debian's package, run with the
stage's ENV, USER and ENTRYPOINT under chroot. It must answer GET /healthz
with 200, and POST /render with the handler's bytes and headers.

Usage: http_image_test.py SOURCE BUILD DOCUMENT. Exit 77 (skipped) when not
root or without lighttpd."""
import http.client
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time


def stage(containerfile, name):
    """The instructions of stage `name`, as (keyword, rest) pairs."""
    lines, cur = [], None
    text = open(containerfile).read().replace("\\\n", " ")
    for line in text.splitlines():
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        word, _, rest = line.partition(" ")
        if word == "FROM":
            cur = rest.split()[-1] if " AS " in rest else None
        elif cur == name:
            lines.append((word, rest.strip()))
    return lines


def copy_with_libraries(path, root):
    """Copies a program or module and every shared object ldd says it loads."""
    files = [path]
    out = subprocess.run(["ldd", path], capture_output=True, text=True).stdout
    files += re.findall(r"(/\S+) \(0x", out)
    for f in files:
        dest = root + f
        os.makedirs(os.path.dirname(dest), exist_ok=True)
        shutil.copy2(os.path.realpath(f), dest)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def main(src, build, document):
    if os.geteuid() != 0:
        print("chroot needs root: skipped")
        return 77
    lighttpd = shutil.which("lighttpd") or "/usr/sbin/lighttpd"
    if not os.path.exists(lighttpd):
        print("lighttpd is not installed: skipped")
        return 77
    steps = stage(os.path.join(src, "deploy", "Containerfile"), "http")
    root = tempfile.mkdtemp(prefix="mdsafe-http-image-")
    proc = None
    try:
        os.chmod(root, 0o755)
        # What the stage's apt-get install brings: lighttpd and its modules.
        copy_with_libraries(lighttpd, root)
        moddir = "/usr/lib/lighttpd"
        for m in os.listdir(moddir):
            copy_with_libraries(os.path.join(moddir, m), root)
        os.makedirs(root + "/dev")
        os.mknod(root + "/dev/null", 0o666 | 0o020000, os.makedev(1, 3))
        os.chmod(root + "/dev/null", 0o666)
        env, user, entry = {}, None, None
        for word, rest in steps:
            if word == "COPY":
                args = rest.split()
                dest = args[-1]
                if args[0].startswith("--from=build"):
                    sources = [a.replace("/src/build/", build.rstrip("/") + "/") for a in args[1:-1]]
                else:
                    sources = [os.path.join(src, a) for a in args[:-1]]
                for s in sources:
                    target = root + dest + (os.path.basename(s) if dest.endswith("/") else "")
                    os.makedirs(os.path.dirname(target), exist_ok=True)
                    shutil.copy2(s, target)
            elif word == "RUN":
                # The folders the stage makes for its user.
                for uid, d in re.findall(r"install -d -o (\d+) -g \d+ (\S+)", rest):
                    os.makedirs(root + d, exist_ok=True)
                    os.chown(root + d, int(uid), int(uid))
            elif word == "ENV":
                env.update(dict(kv.split("=", 1) for kv in rest.split()))
            elif word == "USER":
                user = rest
            elif word == "ENTRYPOINT":
                entry = json.loads(rest)
        if not (entry and user):
            print("FAIL: the http stage has no ENTRYPOINT or USER")
            return 1
        port = free_port()
        env["PORT"] = str(port)
        proc = subprocess.Popen(["env", "-i"] + [f"{k}={v}" for k, v in env.items()] +
                                [shutil.which("chroot"), f"--userspec={user}", root] + entry,
                                stdin=subprocess.DEVNULL, stderr=subprocess.PIPE)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and proc.poll() is None:
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close()
                break
            except OSError:
                time.sleep(0.05)
        if proc.poll() is not None:
            print("FAIL: the entry point did not start a server")
            return 1
        fails = []
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
        conn.request("GET", "/healthz")
        resp = conn.getresponse()
        if resp.status != 200 or resp.read() != b"ok\n":
            fails.append(f"GET /healthz: {resp.status}")
        with open(document, "rb") as f:
            body = f.read()
        want = subprocess.run([os.path.join(build, "handler")], input=body, capture_output=True,
                              check=True).stdout
        conn.request("POST", "/render", body=body)
        resp = conn.getresponse()
        got = resp.read()
        if resp.status != 200 or got != want:
            fails.append(f"POST /render: {resp.status}, {len(got)} bytes, want {len(want)}")
        if resp.getheader("X-Content-Type-Options") != "nosniff":
            fails.append("POST /render: no nosniff header")
        conn.close()
        for f in fails:
            print("FAIL", f)
        if fails:
            return 1
        print(f"the http image's entry point serves /healthz and /render in a chroot as {user}")
        return 0
    finally:
        if proc:
            proc.terminate()
            try:
                _, err = proc.communicate(timeout=10)
            except subprocess.TimeoutExpired:
                proc.kill()
                _, err = proc.communicate()
            if proc.returncode not in (0, -15):
                sys.stderr.write(err.decode(errors="replace"))
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
