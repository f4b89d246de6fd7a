#!/usr/bin/env python3
"""fs.diff of two 10 MB texts that differ on every line: a 10 MB file on disk
and the would-be text made by one hunk that rewrites a word on each line (a
request body is limited to 1 MiB, so the new text cannot be sent whole). For
each binary given, a fresh bridge answers the call three times; prints the
time of each answer, its size, the length of the diff text, whether it says
"truncated", and the bridge's peak resident memory (VmHWM) before and after.
Needs only Python 3.

usage: bench/bounded_diff.py [BINARY ...]   (default: build/havrel-bridge)
"""
import http.client
import json
import os
import sys
import tempfile
import time

from bridge_process import free_port, pair, peak_kib, start_bridge

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LINES = 500_000  # 20 bytes a line: 10,000,000 bytes


def run(binary, path):
    with tempfile.TemporaryDirectory() as data:
        port = free_port()
        proc = start_bridge(binary, data, port)
        try:
            token = pair(port)
            headers = {"Authorization": "Bearer " + token, "Content-Type": "application/json"}
            conn = http.client.HTTPConnection("127.0.0.1", port, timeout=300)
            body = json.dumps({"path": path, "hunks": [{"search": "old", "replace": "new", "all": True}]})
            print("%s\n  idle peak resident: %d KiB" % (binary, peak_kib(proc.pid)))
            for round in range(3):
                started = time.time()
                conn.request("POST", "/tool/fs.diff", body=body, headers=headers)
                reply = conn.getresponse()
                answer = reply.read()
                seconds = time.time() - started
                if reply.status != 200:
                    print("  status %d: %s" % (reply.status, answer[:200]))
                    return False
                result = json.loads(answer)["result"]
                print("  round %d: %6.3f s  answer %9d bytes  diff %9d bytes  truncated %-5s  peak %7d KiB" % (
                    round + 1, seconds, len(answer), len(result["diff"].encode()), result.get("truncated", False),
                    peak_kib(proc.pid)))
            return True
        finally:
            proc.kill()
            proc.wait()


def main():
    binaries = sys.argv[1:] or [os.path.join(ROOT, "build", "havrel-bridge")]
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "ten.txt")
        with open(path, "w", encoding="utf-8") as f:
            for i in range(LINES):
                f.write("old \u00e9 line %07d\n" % i)
        print("file: %d bytes, %d lines, every line changed" % (os.path.getsize(path), LINES))
        ok = all([run(binary, path) for binary in binaries])
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
