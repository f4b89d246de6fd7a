#!/usr/bin/env python3
"""Soak: mixed traffic from many clients against the real bridge binary.

usage: bench/soak.py [BINARY] [SECONDS (default 600)] [CLIENTS PER KIND (default 3)]

Clients read, search, write shared files with fs.write_many and fs.write
(through the approval flow, mode "auto"), chat and replay event streams
(denying the calls chat parks), run shell commands that time out, park calls
and leave them unanswered until the bridge refuses more (429 at 100 pending
approvals, a writer then tries again later), and disconnect mid-request and
mid-stream. The bridge keeps at most 100 chat sessions and 100 pending
approvals, so its memory must stay bounded however long the traffic runs.
At the end it checks: the process is alive, answers /health within 5 s (no
deadlock), threads go back to the idle count once the clients are gone,
every shared file holds one writer's whole content (no torn file), the
pending approvals reached their cap (429 seen), and resident memory stayed
under 64 MiB throughout and did not grow from the middle third to the last.
Prints the figures; exits 1 when a check fails.
"""
import collections
import http.client
import json
import os
import random
import socket
import sys
import tempfile
import threading
import time

from bridge_process import free_port, pair, resident_kib, start_bridge, threads

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LINES = 200
SHARED = [f"shared-{i}.txt" for i in range(4)]
RESIDENT_LIMIT_KIB = 64 * 1024


def proc_status(pid):
    return resident_kib(pid), threads(pid)


class Soak:
    def __init__(self, port, token, work, deadline):
        self.port, self.token, self.work, self.deadline = port, token, work, deadline
        self.counts = collections.Counter()
        self.failures = collections.Counter()
        self.lock = threading.Lock()

    def note(self, kind, status):
        with self.lock:
            self.counts[f"{kind} {status}"] += 1
            if status in ("error", 500):
                self.failures[kind] += 1

    def call(self, conn, method, path, body=None, auth=True):
        headers = {"Content-Type": "application/json"}
        if auth:
            headers["Authorization"] = "Bearer " + self.token
        data = json.dumps(body) if isinstance(body, (dict, list)) else body
        conn.request(method, path, body=data, headers=headers)
        reply = conn.getresponse()
        raw = reply.read()
        try:
            return reply.status, json.loads(raw) if raw and raw[:1] == b"{" else raw
        except ValueError:
            return reply.status, raw

    def tool(self, conn, name, args, kind, expected_error=None):
        """Calls a tool, approving it when the mode asks. A 500 whose error
        starts with expected_error is the answer sought, counted as "expected".
        A 429 (too many calls waiting for approval) is counted as such; the
        caller tries again on its next round."""
        status, answer = self.call(conn, "POST", "/tool/" + name, args)
        if status == 409 and isinstance(answer, dict) and answer.get("approvalRequired"):
            status, answer = self.call(conn, "POST", "/approval/" + answer["requestId"], {"approved": True})
        if status == 429:
            time.sleep(0.05)
        if (status == 500 and expected_error and isinstance(answer, dict)
                and str(answer.get("error", "")).startswith(expected_error)):
            status = "expected"
        self.note(kind, status)
        return status, answer

    def loop(self, kind, step):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=60)
        rnd = random.Random(hash((kind, threading.get_ident())))
        while time.time() < self.deadline:
            try:
                step(conn, rnd)
            except (OSError, http.client.HTTPException) as e:
                self.note(kind, "error")
                with self.lock:
                    self.counts[f"{kind} exception {type(e).__name__}"] += 1
                conn.close()
                conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=60)
        conn.close()

    # --- client kinds -------------------------------------------------------
    def reader(self, conn, rnd):
        name = rnd.choice(["fs.read", "fs.stat", "fs.list", "fs.tree", "fs.read_many"])
        target = os.path.join(self.work, rnd.choice(SHARED))
        args = {"fs.read": {"path": target}, "fs.stat": {"path": target}, "fs.list": {"path": self.work},
                "fs.tree": {"path": self.work, "maxDepth": 3},
                "fs.read_many": {"files": [{"path": os.path.join(self.work, f)} for f in SHARED]}}[name]
        self.tool(conn, name, args, "read")

    def searcher(self, conn, rnd):
        if rnd.random() < 0.5:
            self.tool(conn, "fs.search", {"path": self.work, "query": "writer", "mode": "content", "maxResults": 50}, "search")
        else:
            self.tool(conn, "fs.outline", {"path": self.work}, "search")

    def writer(self, conn, rnd):
        tag = f"writer {threading.get_ident()} {rnd.random()}"
        if rnd.random() < 0.7:
            files = rnd.sample(SHARED, rnd.randint(1, len(SHARED)))
            self.tool(conn, "fs.write_many",
                      {"files": [{"path": os.path.join(self.work, f), "content": (tag + "\n") * LINES} for f in files]},
                      "write_many")
        else:
            self.tool(conn, "fs.write", {"path": os.path.join(self.work, rnd.choice(SHARED)), "content": (tag + "\n") * LINES},
                      "write")

    def chatter(self, conn, rnd):
        message = rnd.choice([
            "hello", "/tool fs.stat " + json.dumps({"path": self.work}),
            "/tool fs.read " + json.dumps({"path": os.path.join(self.work, SHARED[0])}),
            "/tool shell.run " + json.dumps({"command": "echo parked"}),  # parked, then denied
        ])
        status, answer = self.call(conn, "POST", "/chat", {"message": message})
        self.note("chat", status)
        if status != 200:
            return
        session = answer["id"]
        if rnd.random() < 0.3:
            # Read a few bytes of the stream, then go away.
            with socket.create_connection(("127.0.0.1", self.port), timeout=10) as s:
                s.sendall(f"GET /chat/{session}/events?token={self.token} HTTP/1.1\r\nHost: x\r\n\r\n".encode())
                s.recv(64)
            self.note("stream-abandoned", 0)
        # Every session is replayed whole once; a call it parked is denied.
        conn.request("GET", f"/chat/{session}/events?token={self.token}")
        reply = conn.getresponse()
        body = reply.read()
        self.note("stream", reply.status if b"event: done" in body else "error")
        for line in body.split(b"\n"):
            if line.startswith(b"data: ") and b'"type":"approval_required"' in line:
                request_id = json.loads(line[6:])["data"]["requestId"]
                status, _ = self.call(conn, "POST", "/approval/" + request_id, {"approved": False})
                self.note("chat-denial", status)

    def hoarder(self, conn, rnd):
        """Parks calls without answering them until the bridge refuses more,
        holds them a moment, then denies its own and starts over."""
        parked = []
        while time.time() < self.deadline:
            status, answer = self.call(conn, "POST", "/tool/shell.run", {"command": "echo hoarded"})
            self.note("hoard", status)
            if status != 409:
                break
            parked.append(answer["requestId"])
        time.sleep(rnd.uniform(0.5, 2))
        for request_id in parked:
            status, _ = self.call(conn, "POST", "/approval/" + request_id, {"approved": False})
            self.note("hoard-denial", status)
        time.sleep(rnd.uniform(1, 4))

    def shell(self, conn, rnd):
        self.tool(conn, "shell.run", {"command": "sleep 5", "timeoutMs": rnd.choice([100, 300, 800])}, "shell-timeout",
                  expected_error="Command timed out after ")

    def disconnector(self, conn, rnd):
        heads = [
            b"GET /health HTTP/1.1\r\nHost: x\r\n",  # head never finished
            b"POST /tool/fs.stat HTTP/1.1\r\nAuthorization: Bearer " + self.token.encode() +
            b"\r\nContent-Length: 1000\r\n\r\n{\"path\":",  # body cut short
            b"POST /tool/fs.read HTTP/1.1\r\nAuthorization: Bearer " + self.token.encode() +
            b"\r\nContent-Length: 60\r\n\r\n" + json.dumps({"path": os.path.join(self.work, SHARED[1])}).encode().ljust(60),
        ]
        with socket.create_connection(("127.0.0.1", self.port), timeout=10) as s:
            s.sendall(rnd.choice(heads))
            if rnd.random() < 0.5:
                s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")  # reset
        self.note("disconnect", 0)
        time.sleep(0.01)


def torn(path):
    with open(path) as f:
        lines = f.read().split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    return len(lines) != LINES or len(set(lines)) != 1


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "havrel-bridge")
    seconds = int(sys.argv[2]) if len(sys.argv) > 2 else 600
    per_kind = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    failed = []
    with tempfile.TemporaryDirectory() as data, tempfile.TemporaryDirectory() as work:
        for name in SHARED:
            with open(os.path.join(work, name), "w") as f:
                f.write("initial\n" * LINES)
        with open(os.path.join(work, "module.py"), "w") as f:
            f.write("".join(f"def f{i}():\n    return {i}\n" for i in range(100)))
        port = free_port()
        proc = start_bridge(binary, data, port, HOME=work)
        token = pair(port)
        conn = http.client.HTTPConnection("127.0.0.1", port)
        conn.request("POST", "/settings/permission-mode", body='{"mode":"auto"}',
                     headers={"Authorization": "Bearer " + token})
        conn.getresponse().read()
        conn.close()
        time.sleep(0.3)
        idle_rss, idle_threads = proc_status(proc.pid)

        start = time.time()
        soak = Soak(port, token, work, start + seconds)
        kinds = [soak.reader, soak.searcher, soak.writer, soak.chatter, soak.shell, soak.hoarder, soak.disconnector]
        workers = [threading.Thread(target=soak.loop, args=(k.__name__, k)) for k in kinds for _ in range(per_kind)]
        for w in workers:
            w.start()
        samples = []
        while any(w.is_alive() for w in workers):
            if proc.poll() is not None:
                failed.append(f"bridge exited with {proc.returncode}")
                break
            samples.append((time.time() - start, *proc_status(proc.pid)))
            time.sleep(2)
        for w in workers:
            w.join()

        alive = proc.poll() is None
        if alive:
            try:
                probe = http.client.HTTPConnection("127.0.0.1", port, timeout=5)
                probe.request("GET", "/health")
                if probe.getresponse().status != 200:
                    failed.append("health did not answer 200")
                probe.close()  # so the thread count at the end counts no client
            except OSError as e:
                failed.append(f"health did not answer: {e!r}")
            for _ in range(50):  # every client is gone: threads go back to the idle count
                end_rss, end_threads = proc_status(proc.pid)
                if end_threads <= idle_threads:
                    break
                time.sleep(0.1)
            else:
                failed.append(f"threads left after the clients went away: {end_threads} (idle {idle_threads})")
        else:
            failed.append("the bridge is gone")
            end_rss = end_threads = 0
        torn_files = [n for n in SHARED if torn(os.path.join(work, n))]
        if torn_files:
            failed.append(f"torn files: {torn_files}")
        transactions = len(os.listdir(os.path.join(data, "transactions"))) if os.path.isdir(os.path.join(data, "transactions")) else 0
        proc.kill()
        proc.wait()

    third = [s for s in samples if s[0] > seconds / 3 and s[0] <= 2 * seconds / 3]
    last = [s for s in samples if s[0] > 2 * seconds / 3]
    mid_peak = max((s[1] for s in third), default=0)
    last_peak = max((s[1] for s in last), default=0)
    peak = max([s[1] for s in samples] + [end_rss])
    peak_threads = max((s[2] for s in samples), default=0)
    # Chat sessions and pending approvals are capped, so memory levels off
    # once the caps are reached and never reaches 64 MiB.
    if peak >= RESIDENT_LIMIT_KIB:
        failed.append(f"resident memory reached {peak} KiB (limit {RESIDENT_LIMIT_KIB} KiB)")
    if mid_peak and last_peak > 1.5 * mid_peak:
        failed.append(f"memory still growing: {mid_peak} KiB -> {last_peak} KiB")
    if not soak.counts["hoard 429"]:
        failed.append("the pending approvals never reached their cap (no 429)")

    total = sum(v for k, v in soak.counts.items() if "exception" not in k)
    print(f"soak: {seconds} s, {len(workers)} clients, {total} operations ({total / seconds:.0f}/s)")
    for key in sorted(soak.counts):
        print(f"  {key}: {soak.counts[key]}")
    print(f"transactions journaled: {transactions}")
    print(f"resident memory: idle {idle_rss} KiB, peak {peak} KiB (limit {RESIDENT_LIMIT_KIB} KiB), "
          f"peak middle third {mid_peak} KiB, peak last third {last_peak} KiB, end {end_rss} KiB")
    print(f"threads: idle {idle_threads}, peak {peak_threads}, end {end_threads}")
    print(f"server errors (500) or failed exchanges by kind: {dict(soak.failures)}")
    for f in failed:
        print("FAIL:", f)
    print("PASS" if not failed else "FAIL")
    return 0 if not failed else 1


if __name__ == "__main__":
    sys.exit(main())
