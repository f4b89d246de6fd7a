#!/usr/bin/env python3
"""Background jobs: the latency from a line a job prints to its arrival on the
job's event stream (p50, p99), and the bridge's peak resident memory while
16 jobs each print as fast as they can for 10 seconds.

usage: bench/job_stream.py BINARY [LINES]
Needs python3 only.
"""
import http.client
import json
import socket
import statistics
import sys
import tempfile
import time

from bridge_process import free_port, pair, peak_kib, resident_kib, start_bridge


def call(port, token, path, body):
    conn = http.client.HTTPConnection("127.0.0.1", port)
    conn.request("POST", path, json.dumps(body), {"Authorization": "Bearer " + token})
    answer = json.loads(conn.getresponse().read())
    conn.close()
    return answer


def start_job(port, token, command):
    answer = call(port, token, "/tool/shell.start", {"command": command})
    return answer["result"]["jobId"]


def latency(port, token, lines):
    """Each line the job prints carries the moment (time.time_ns) it was
    printed; the delay is measured when its event has been read whole."""
    printer = ("python3 -u -c 'import time\n"
               f"for _ in range({lines}):\n"
               "    print(time.time_ns(), flush=True); time.sleep(0.01)'")
    job = start_job(port, token, printer)
    sock = socket.create_connection(("127.0.0.1", port))
    sock.sendall(f"GET /jobs/{job}/events?token={token} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n\r\n".encode())
    delays = []
    pending = b""
    header_done = False
    while True:
        chunk = sock.recv(65536)
        now = time.time_ns()
        if not chunk:
            break
        pending += chunk
        if not header_done:
            if b"\r\n\r\n" not in pending:
                continue
            pending = pending.split(b"\r\n\r\n", 1)[1]
            header_done = True
        while b"\n\n" in pending:
            event, pending = pending.split(b"\n\n", 1)
            fields = dict(line.split(b": ", 1) for line in event.split(b"\n") if b": " in line)
            if fields.get(b"event") != b"stdout":
                continue
            text = json.loads(fields[b"data"])["text"]
            for stamp in text.split():
                delays.append((now - int(stamp)) / 1e6)
    sock.close()
    return delays


def memory(port, token, pid, jobs=16, seconds=10):
    for _ in range(jobs):
        start_job(port, token, "yes 'a line of output, printed as fast as the pipe takes it'")
    end = time.time() + seconds
    samples = []
    while time.time() < end:
        samples.append(resident_kib(pid))
        time.sleep(0.5)
    listed = call(port, token, "/tool/shell.jobs", {})["result"]["jobs"]
    written = sum(job["stdoutBytes"] for job in listed)
    call(port, token, "/emergency-stop", {})
    return peak_kib(pid), max(samples), written


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else "build/havrel-bridge"
    lines = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    with tempfile.TemporaryDirectory() as data:
        port = free_port()
        proc = start_bridge(binary, data, port)
        try:
            token = pair(port)
            call(port, token, "/settings/permission-mode", {"mode": "yolo"})
            idle = resident_kib(proc.pid)
            delays = sorted(latency(port, token, lines))
            p50 = statistics.median(delays)
            p99 = delays[min(len(delays) - 1, int(len(delays) * 0.99))]
            print(f"line to event: {len(delays)} lines, p50 {p50:.2f} ms, p99 {p99:.2f} ms, max {delays[-1]:.2f} ms")
            peak, sampled, written = memory(port, token, proc.pid)
            print(f"16 jobs printing for 10 s: {written / 2**20:.0f} MiB written, bridge peak RSS {peak / 1024:.1f} MiB "
                  f"(idle before {idle / 1024:.1f} MiB; highest sample {sampled / 1024:.1f} MiB)")
        finally:
            proc.kill()
            proc.wait()


if __name__ == "__main__":
    main()
