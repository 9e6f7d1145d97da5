#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The handler behind lighttpd (deploy/lighttpd), one process per request.

Starts lighttpd on a free loopback port with a configuration written into a
scratch folder, then checks:
  - load: many POSTs to /render at once, drawn from the corpus files and the
    hostile vectors; every response is 200 with the wrapper's headers and a
    body byte-equal to the handler's output when run directly on that body;
  - a body over the cap is refused with 413 from the headers alone;
  - clients that disconnect mid-body or before the response leave no process
    behind, and the server keeps serving;
  - with twice as many clients as the process cap, no more processes run;
  - GET /healthz answers 200 (and nothing else but /render is served);
  - a handler that fails (killed by a signal, a nonzero status, missing)
    gets 500 and none of its partial output (--failures-only runs just this);
  - with --wrk, the throughput and latency figures of wrk on comment.md.
Stops the server at the end, whatever happened. Python standard library only.
"""

import argparse
import concurrent.futures
import http.client
import os
import random
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DEPLOY = os.path.join(ROOT, "deploy", "lighttpd")
CAP = 1024 * 1024  # server.max-request-size in deploy/lighttpd/mdsafe.conf
MAX_PROCESSES = 64  # server.max-connections there
HEADERS = {"content-type": "text/html; charset=utf-8", "x-content-type-options": "nosniff"}


def read_vectors(path):
    """Records separated by lines holding only "%%", each line ending in "\\n"."""
    records, cur = [], []
    with open(path, "rb") as f:
        for line in f.read().split(b"\n"):
            if line == b"%%":
                if cur:
                    records.append(b"".join(cur))
                cur = []
            else:
                cur.append(line + b"\n")
    if cur and cur != [b"\n"]:
        records.append(b"".join(cur))
    return records


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Server:
    def __init__(self, handler, cgi, scratch, profile="default", command=None):
        self.scratch = scratch
        self.profile = profile
        self.cgi = os.path.abspath(cgi)
        for d in ("docroot", "uploads", "bin"):
            os.makedirs(os.path.join(scratch, d))
        if handler:
            os.symlink(os.path.abspath(handler), os.path.join(scratch, "bin", "mdsafe-handler"))
        if command:
            os.symlink(os.path.abspath(command), os.path.join(scratch, "bin", "mdsafe"))
        self.conf = os.path.join(scratch, "lighttpd.conf")
        self.proc = None

    def start(self):
        for _ in range(5):  # the free port may be taken before lighttpd binds it
            self.port = free_port()
            with open(self.conf, "w") as f:
                f.write(f'var.mdsafe_port = {self.port}\n'
                        f'var.mdsafe_cgi = "{self.cgi}"\n'
                        f'var.mdsafe_path = "{self.scratch}/bin:/usr/bin:/bin"\n'
                        f'var.mdsafe_profile = "{self.profile}"\n'
                        f'var.mdsafe_healthz = "{DEPLOY}/healthz"\n'
                        f'var.mdsafe_state = "{self.scratch}"\n'
                        f'include "{DEPLOY}/mdsafe.conf"\n')
            self.proc = subprocess.Popen(["lighttpd", "-D", "-f", self.conf],
                                         stdin=subprocess.DEVNULL)
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline and self.proc.poll() is None:
                try:
                    socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                    return
                except OSError:
                    time.sleep(0.05)
            self.stop()
        sys.exit("lighttpd did not start; see " + os.path.join(self.scratch, "error.log"))

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()

    def children(self):
        """Processes whose parent is the server: running CGI requests."""
        kids = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{pid}/stat") as f:
                    stat = f.read()
            except OSError:
                continue
            if int(stat.rsplit(")", 1)[1].split()[1]) == self.proc.pid:
                kids.append(int(pid))
        return kids

    def log(self):
        text = ""
        for name in ("error.log", "cgi.log"):
            try:
                with open(os.path.join(self.scratch, name), errors="replace") as f:
                    text += f.read()
            except OSError:
                pass
        return text


def post(conn, body):
    conn.request("POST", "/render", body=body, headers={"Content-Type": "text/markdown"})
    resp = conn.getresponse()
    return resp.status, {k.lower(): v for k, v in resp.getheaders()}, resp.read()


def check_response(status, headers, got, want):
    if status != 200:
        return f"status {status}"
    for k, v in HEADERS.items():
        if headers.get(k) != v:
            return f"header {k}: {headers.get(k)!r}"
    if got != want:
        return f"body differs ({len(got)} bytes, want {len(want)})"
    return None


def load(port, bodies, expected, total, concurrency):
    """Sends `total` POSTs from `concurrency` keep-alive clients; returns
    (failures, latencies in seconds, wall time)."""
    rng = random.Random(10)
    order = [rng.randrange(len(bodies)) for _ in range(total)]
    shares = [order[i::concurrency] for i in range(concurrency)]

    def client(share):
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
        fails, lat = [], []
        for i in share:
            t = time.perf_counter()
            try:
                why = check_response(*post(conn, bodies[i]), expected[i])
            except (OSError, http.client.HTTPException) as e:
                why = f"{type(e).__name__}: {e}"
                conn.close()
            lat.append(time.perf_counter() - t)
            if why:
                fails.append((i, why))
        conn.close()
        return fails, lat

    start = time.perf_counter()
    with concurrent.futures.ThreadPoolExecutor(concurrency) as pool:
        results = list(pool.map(client, shares))
    wall = time.perf_counter() - start
    return [f for r in results for f in r[0]], sorted(l for r in results for l in r[1]), wall


def raw_request(port, head, body=b"", read=True):
    s = socket.create_connection(("127.0.0.1", port), timeout=10)
    try:
        s.sendall(head + body)
        if not read:
            return b""
        data = b""
        while True:
            try:
                chunk = s.recv(65536)
            except ConnectionResetError:
                break
            if not chunk:
                break
            data += chunk
        return data
    finally:
        s.close()


def check_oversize(port):
    fails = []
    # Headers only: the body is never sent, so the answer can only come from
    # the declared length, before any process could start.
    head = (f"POST /render HTTP/1.1\r\nHost: x\r\nContent-Length: {CAP + 1}\r\n"
            "Connection: close\r\n\r\n").encode()
    t = time.monotonic()
    got = raw_request(port, head)
    if not got.startswith(b"HTTP/1.1 413"):
        fails.append(f"Content-Length over the cap: {got[:40]!r}")
    elif time.monotonic() - t > 5:
        fails.append("Content-Length over the cap: 413 only after a wait")
    # A chunked body with no declared length, over the cap.
    chunk = b"a" * 65536
    body = (b"%x\r\n" % len(chunk) + chunk + b"\r\n") * (CAP // len(chunk) + 2) + b"0\r\n\r\n"
    head = (b"POST /render HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n"
            b"Connection: close\r\n\r\n")
    try:
        got = raw_request(port, head, body)
    except (BrokenPipeError, ConnectionResetError):
        got = b"HTTP/1.1 413 (connection closed while sending)"
    if not got.startswith(b"HTTP/1.1 413"):
        fails.append(f"chunked body over the cap: {got[:40]!r}")
    # Exactly at the cap is still served.
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    status, _, _ = post(conn, b"a" * CAP)
    conn.close()
    if status != 200:
        fails.append(f"body at the cap: status {status}")
    return fails


def check_disconnects(server, body, want):
    port = server.port
    # Clients that send half the declared body and go away...
    for _ in range(32):
        head = (f"POST /render HTTP/1.1\r\nHost: x\r\nContent-Length: {len(body)}\r\n\r\n").encode()
        raw_request(port, head, body[: len(body) // 2], read=False)
    # ...and clients that send all of it but leave before the answer.
    for _ in range(32):
        head = (f"POST /render HTTP/1.1\r\nHost: x\r\nContent-Length: {len(body)}\r\n\r\n").encode()
        raw_request(port, head, body, read=False)
    fails = []
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    why = check_response(*post(conn, body), want)
    conn.close()
    if why:
        fails.append("request after the disconnects: " + why)
    deadline = time.monotonic() + 10
    while server.children() and time.monotonic() < deadline:
        time.sleep(0.05)
    if server.children():
        fails.append(f"processes left after the disconnects: {server.children()}")
    return fails


def check_process_cap(server):
    """Twice as many clients as the cap, each posting a body that takes a
    while; the server's children are counted meanwhile."""
    body = b"*a* " * 50000
    stop, most = [], [0]

    def count():
        while not stop:
            most[0] = max(most[0], len(server.children()))
            time.sleep(0.005)

    def client(_):
        conn = http.client.HTTPConnection("127.0.0.1", server.port, timeout=60)
        statuses = [post(conn, body)[0] for _ in range(3)]
        conn.close()
        return statuses

    with concurrent.futures.ThreadPoolExecutor(2 * MAX_PROCESSES + 1) as pool:
        counter = pool.submit(count)
        statuses = [s for r in pool.map(client, range(2 * MAX_PROCESSES)) for s in r]
        stop.append(True)
        counter.result()
    print(f"process cap: {2 * MAX_PROCESSES} clients, at most {most[0]} processes at once")
    fails = [f"{statuses.count(s)} responses {s} under the cap" for s in set(statuses) if s != 200]
    if most[0] > MAX_PROCESSES:
        fails.append(f"{most[0]} processes at once, over the cap of {MAX_PROCESSES}")
    return fails


# Handlers that fail after writing part of a body, as one out of memory
# does (the C++ runtime aborts), or that are missing altogether.
FAILING_HANDLERS = {
    "killed by signal 6": "#!/bin/sh\nprintf '<p>partial'\nkill -ABRT $$\n",
    "exit status 3": "#!/bin/sh\nprintf '<p>partial'\nexit 3\n",
    "missing": None,
}


def check_routes(port):
    fails = []
    for method, path, want in (("GET", "/healthz", 200), ("HEAD", "/healthz", 200),
                               ("POST", "/healthz", 403), ("GET", "/render", 403),
                               ("GET", "/", 403), ("GET", "/healthz/x", 403)):
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
        conn.request(method, path)
        resp = conn.getresponse()
        body = resp.read()
        conn.close()
        if resp.status != want:
            fails.append(f"{method} {path}: status {resp.status}, want {want}")
        elif method == "GET" and want == 200 and body != b"ok\n":
            fails.append(f"{method} {path}: body {body[:40]!r}")
    return fails


def check_failing_handlers(cgi):
    fails = []
    for name, script in FAILING_HANDLERS.items():
        scratch = tempfile.mkdtemp(prefix="mdsafe-lighttpd-fail-")
        server = Server(None, cgi, scratch)
        if script:
            fake = os.path.join(scratch, "bin", "mdsafe-handler")
            with open(fake, "w") as f:
                f.write(script)
            os.chmod(fake, 0o755)
        try:
            server.start()
            if script is None:  # the health route does not run the handler
                fails += check_routes(server.port)
            conn = http.client.HTTPConnection("127.0.0.1", server.port, timeout=30)
            status, headers, body = post(conn, b"*a*")
            conn.close()
            if status != 500:
                fails.append(f"failing handler ({name}): status {status}")
            if b"partial" in body or headers.get("content-type", "").startswith("text/html"):
                fails.append(f"failing handler ({name}): its output was sent: {body[:60]!r}")
            if "mdsafe-handler" not in server.log():
                fails.append(f"failing handler ({name}): the error log does not say so")
        finally:
            server.stop()
            shutil.rmtree(scratch, ignore_errors=True)
    if not fails:
        print(f"failing handlers: {', '.join(FAILING_HANDLERS)}: each answered 500, nothing partial;"
              " GET /healthz answered 200")
    return fails


def check_profiles(cgi, handler):
    """The server's profile switch: "gfm" serves `mdsafe --gfm`'s bytes, a
    value it does not know is answered with 500, never with a guess."""
    command = os.path.join(os.path.dirname(os.path.abspath(handler)), "mdsafe")
    body = b"```c\nint x;\n```\n\n| a |\n|---|\n| 1 |\n\n~~gone~~ www.example.com\n"
    want = subprocess.run([command, "--gfm"], input=body, capture_output=True, check=True).stdout
    fails = []
    for profile, status, expected in (("gfm", 200, want), ("github", 500, None)):
        scratch = tempfile.mkdtemp(prefix="mdsafe-lighttpd-profile-")
        server = Server(handler, cgi, scratch, profile=profile, command=command)
        try:
            server.start()
            conn = http.client.HTTPConnection("127.0.0.1", server.port, timeout=30)
            got_status, _, got = post(conn, body)
            conn.close()
            if got_status != status or (expected is not None and got != expected):
                fails.append(f"profile {profile}: status {got_status}, body {got[:60]!r}")
        finally:
            server.stop()
            shutil.rmtree(scratch, ignore_errors=True)
    if not fails:
        print("profiles: gfm served the GitHub-style output, an unknown one got 500")
    return fails


def wrk_figures(port, body_file, scratch, seconds):
    script = os.path.join(scratch, "post.lua")
    with open(script, "w") as f:
        f.write('local f = assert(io.open("%s", "rb"))\n'
                'wrk.method = "POST"\nwrk.body = f:read("*a")\nf:close()\n'
                'wrk.headers["Content-Type"] = "text/markdown"\n' % body_file)
    out = subprocess.run(["wrk", "-t4", "-c32", f"-d{seconds}s", "--latency", "-s", script,
                          f"http://127.0.0.1:{port}/render"],
                         capture_output=True, text=True, check=True).stdout
    print(out, end="")
    rps = re.search(r"Requests/sec:\s+([\d.]+)", out).group(1)
    p50 = re.search(r"^\s+50%\s+(\S+)", out, re.M).group(1)
    p99 = re.search(r"^\s+99%\s+(\S+)", out, re.M).group(1)
    errors = re.search(r"Non-2xx or 3xx responses: (\d+)|Socket errors: .*", out)
    return rps, p50, p99, errors.group(0) if errors else None


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--handler", default=os.path.join(ROOT, "build", "handler"))
    ap.add_argument("--cgi", help="the CGI program (default: render.cgi beside the handler)")
    ap.add_argument("--shared", default=os.path.join(ROOT, "..", "shared"))
    ap.add_argument("--requests", type=int, default=5000)
    ap.add_argument("--concurrency", type=int, default=32)
    ap.add_argument("--wrk", type=int, metavar="SECONDS", default=0,
                    help="also measure with wrk for this long")
    ap.add_argument("--failures-only", action="store_true",
                    help="only check that failing handlers get 500")
    args = ap.parse_args()
    cgi = args.cgi or os.path.join(os.path.dirname(args.handler), "render.cgi")
    if args.failures_only:
        if not shutil.which("lighttpd"):
            print("lighttpd is not installed: skipped")
            sys.exit(77)
        failures = check_failing_handlers(cgi) + check_profiles(cgi, args.handler)
        for f in failures:
            print("FAIL", f, file=sys.stderr)
        sys.exit(1 if failures else 0)

    corpus = os.path.join(args.shared, "bench", "corpus")
    bodies = []
    for name in ("comment.md", "document.md", "readme-html.md"):
        with open(os.path.join(corpus, name), "rb") as f:
            bodies.append(f.read())
    bodies += read_vectors(os.path.join(args.shared, "security", "vectors.txt"))
    if len(bodies) < 100:
        sys.exit(f"only {len(bodies)} bodies loaded")
    expected = [subprocess.run([args.handler], input=b, capture_output=True, check=True).stdout
                for b in bodies]

    scratch = tempfile.mkdtemp(prefix="mdsafe-lighttpd-")
    server = Server(args.handler, cgi, scratch)
    failures = []
    try:
        server.start()
        fails, lat, wall = load(server.port, bodies, expected, args.requests, args.concurrency)
        print(f"load: {args.requests} POSTs of {len(bodies)} bodies, {args.concurrency} at a time: "
              f"{args.requests / wall:.0f} requests/s, p50 {lat[len(lat) // 2] * 1000:.1f} ms, "
              f"p99 {lat[int(len(lat) * 0.99)] * 1000:.1f} ms, {len(fails)} failed")
        failures += [f"body {i}: {why}" for i, why in fails[:20]]
        failures += check_oversize(server.port)
        failures += check_disconnects(server, bodies[1], expected[1])
        failures += check_process_cap(server)
        failures += check_failing_handlers(cgi)
        failures += check_profiles(cgi, args.handler)
        if args.wrk:
            rps, p50, p99, errors = wrk_figures(server.port, os.path.join(corpus, "comment.md"),
                                                scratch, args.wrk)
            print(f"wrk on comment.md, 32 connections: {rps} requests/s, p50 {p50}, p99 {p99}")
            if errors:
                failures.append("wrk: " + errors)
    finally:
        server.stop()
        if failures:
            sys.stderr.write(server.log())
        shutil.rmtree(scratch, ignore_errors=True)
    for f in failures:
        print("FAIL", f, file=sys.stderr)
    if failures:
        sys.exit(1)
    print("lighttpd load test passed")


if __name__ == "__main__":
    main()
