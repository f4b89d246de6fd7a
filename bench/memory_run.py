#!/usr/bin/env python3
"""Resident memory of the bridge when idle and after 100,000 mixed requests
(pairing excluded; a call parked for approval is answered with a denial, as a
page would), and its thread count before, during and after the clients
disconnect. Parked calls that nobody answers stay in memory for 300 s by
design and are left out of this figure.

usage: bench/memory_run.py [BINARY] [REQUESTS] [CLIENTS]
Passes when memory stays within 2x of idle and the threads return to the idle
count; exits 1 otherwise.
"""
import http.client
import json
import os
import sys
import tempfile
import threading
import time

from bridge_process import free_port, pair, resident_kib, start_bridge, threads

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def mixed_requests(work, token):
    """The request mix: cheap and heavier reads, refusals and misses."""
    auth = {"Authorization": "Bearer " + token, "Content-Type": "application/json"}
    note = os.path.join(work, "note.txt")
    code = os.path.join(work, "code.py")
    return [
        ("GET", "/health", None, {}),
        ("GET", "/tools", None, auth),
        ("POST", "/tool/fs.stat", {"path": note}, auth),
        ("POST", "/tool/fs.read", {"path": code}, auth),
        ("POST", "/tool/fs.list", {"path": work}, auth),
        ("POST", "/tool/fs.search", {"path": work, "query": "def"}, auth),
        ("POST", "/tool/fs.outline", {"path": code}, auth),
        ("POST", "/tool/fs.diff", {"path": note, "content": "changed\n" * 50}, auth),
        ("POST", "/tool/fs.write", {"path": note, "content": "parked"}, auth),  # parked in "ask", then denied
        ("GET", "/", None, {}),
        ("GET", "/tools", None, {"Authorization": "Bearer wrong"}),
        ("GET", "/health", None, {"Origin": "https://evil.example"}),
        ("OPTIONS", "/tool/fs.read", None, {"Origin": "http://localhost:3000"}),
        ("GET", "/missing", None, {}),
        ("POST", "/tool/fs.read", "not json", auth),
    ]


def client(port, mix, count, offset, errors):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    for i in range(count):
        method, path, body, headers = mix[(i + offset) % len(mix)]
        data = body if isinstance(body, str) else (json.dumps(body) if body is not None else None)
        try:
            conn.request(method, path, body=data, headers=headers)
            reply = conn.getresponse()
            answer = reply.read()
            if reply.status >= 500:
                errors.append((path, reply.status))
            if reply.status == 409 and b"requestId" in answer:
                # The user declines: the parked call is consumed, as a page would.
                request_id = json.loads(answer)["requestId"]
                conn.request("POST", "/approval/" + request_id, body='{"approved":false}', headers=headers)
                denied = conn.getresponse()
                denied.read()
                if denied.status != 403:
                    errors.append(("/approval/", denied.status))
        except (OSError, http.client.HTTPException) as e:
            errors.append((path, repr(e)))
            conn.close()
            conn = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    conn.close()


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "havrel-bridge")
    total = int(sys.argv[2]) if len(sys.argv) > 2 else 100_000
    clients = int(sys.argv[3]) if len(sys.argv) > 3 else 16
    with tempfile.TemporaryDirectory() as data, tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "note.txt"), "w") as f:
            f.write("line\n" * 200)
        with open(os.path.join(work, "code.py"), "w") as f:
            f.write("".join(f"def function_{i}(x):\n    return x + {i}\n\n" for i in range(300)))
        port = free_port()
        proc = start_bridge(binary, data, port, HOME=work)
        try:
            token = pair(port)
            conn = http.client.HTTPConnection("127.0.0.1", port)
            for _ in range(50):
                conn.request("GET", "/health")
                conn.getresponse().read()
            conn.close()
            time.sleep(0.5)
            idle_rss, idle_threads = resident_kib(proc.pid), threads(proc.pid)

            mix = mixed_requests(work, token)
            errors = []
            per = total // clients
            workers = [threading.Thread(target=client, args=(port, mix, per, k, errors)) for k in range(clients)]
            start = time.perf_counter()
            peak_threads = idle_threads
            for w in workers:
                w.start()
            while any(w.is_alive() for w in workers):
                peak_threads = max(peak_threads, threads(proc.pid))
                time.sleep(0.2)
            elapsed = time.perf_counter() - start
            busy_rss = resident_kib(proc.pid)

            # Clients are gone: the connection threads must end.
            deadline = time.time() + 5
            while threads(proc.pid) > idle_threads and time.time() < deadline:
                time.sleep(0.05)
            after_threads = threads(proc.pid)
            time.sleep(0.5)
            after_rss = resident_kib(proc.pid)
        finally:
            proc.kill()
            proc.wait()

    done = per * clients
    print(f"requests: {done} mixed from {clients} keep-alive clients in {elapsed:.1f} s ({done / elapsed:.0f} req/s)")
    print(f"server errors or failed requests: {len(errors)}")
    for e in errors[:5]:
        print("  ", e)
    print(f"resident memory: idle {idle_rss} KiB, after load {busy_rss} KiB ({busy_rss / idle_rss:.2f}x), "
          f"after disconnect {after_rss} KiB")
    print(f"threads: idle {idle_threads}, peak {peak_threads}, after disconnect {after_threads}")
    ok = busy_rss <= 2 * idle_rss and after_threads <= idle_threads and not errors
    print("PASS" if ok else "FAIL")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
