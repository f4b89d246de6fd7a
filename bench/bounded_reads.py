#!/usr/bin/env python3
"""fs.diff (which runs without approval in every mode) and fs.edit given what
is no ordinary file or far too large: a named pipe with no writer, /dev/zero,
a 270 MB sparse file, and a 60 MB file just under the 64 MiB limit. Prints
each answer's status, its time and the bridge's peak resident memory after
it. Exits 1 when a refusal is missing or the bridge dies.

usage: bench/bounded_reads.py [BINARY]
"""
import http.client
import json
import os
import sys
import tempfile
import time

from bridge_process import free_port, pair, peak_kib, start_bridge

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "havrel-bridge")
    failed = False
    with tempfile.TemporaryDirectory() as data, tempfile.TemporaryDirectory() as work:
        fifo = os.path.join(work, "fifo")
        os.mkfifo(fifo)
        sparse = os.path.join(work, "sparse.bin")
        with open(sparse, "wb") as f:
            f.truncate(270_000_000)
        large = os.path.join(work, "large.txt")
        with open(large, "wb") as f:
            f.write(b"a line of text that repeats\n" * (60_000_000 // 28))
        port = free_port()
        proc = start_bridge(binary, data, port, HOME=work)
        token = pair(port)
        headers = {"Authorization": "Bearer " + token, "Content-Type": "application/json"}
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
        conn.request("POST", "/settings/permission-mode", body='{"mode":"yolo"}', headers=headers)
        conn.getresponse().read()
        print("idle peak resident: %d KiB" % peak_kib(proc.pid))
        cases = [
            ("fs.diff", fifo, {"content": "x"}, "not a regular file"),
            ("fs.diff", "/dev/zero", {"content": "x"}, "not a regular file"),
            ("fs.diff", sparse, {"content": "x"}, "file is larger than 64 MiB"),
            ("fs.edit", fifo, {"search": "a", "replace": "b"}, "not a regular file"),
            ("fs.edit", "/dev/zero", {"search": "a", "replace": "b"}, "not a regular file"),
            ("fs.edit", sparse, {"search": "a", "replace": "b"}, "file is larger than 64 MiB"),
            ("fs.diff", large, {"search": "a line", "replace": "one line"}, None),
        ]
        for tool, path, extra, refusal in cases:
            started = time.time()
            try:
                conn.request("POST", "/tool/" + tool, body=json.dumps(dict(extra, path=path)), headers=headers)
                reply = conn.getresponse()
                answer = reply.read()
            except (OSError, http.client.HTTPException) as e:
                print("%s %s: no answer (%r)" % (tool, path, e))
                return 1
            seconds = time.time() - started
            error = json.loads(answer).get("error", "") if reply.status != 200 else ""
            ok = (refusal in error) if refusal else reply.status == 200
            failed = failed or not ok
            print("%-8s %-22s %d %7.3f s %8d KiB peak  %s%s" % (
                tool, os.path.basename(path), reply.status, seconds, peak_kib(proc.pid),
                error or "%d bytes" % len(answer), "" if ok else "  <-- unexpected"))
        proc.kill()
        proc.wait()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
