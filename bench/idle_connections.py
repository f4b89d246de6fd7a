#!/usr/bin/env python3
"""Many idle and slow-header connections against the real bridge binary:
latency of normal requests meanwhile, resident memory and threads.

usage: bench/idle_connections.py [BINARY] [--connections N (default 10000)]
       [--seconds S (default 12)] [--rounds R (default 2)] [--bridge-fd-limit L]

Opens N connections, half of them idle (connected, never a byte) and half
slow-header (part of a header block, never its end). While they are open,
GET /health is sent again and again, each on a fresh connection, and timed
from connect to the last byte of the answer (p50, p99, max). A crowd thread
replaces every crowd connection the bridge closes (slow headers are cut
10 s after their first byte), so the crowd stays at N; it reports how many
of each kind were closed. Resident memory (VmRSS) and thread count are
read before, while the crowd is open, and 3 s after it is gone. The crowd
comes R times: memory freed after one round is reused by the next, so a
bounded server stays near the first round's peak.

--bridge-fd-limit starts the bridge with that soft and hard RLIMIT_NOFILE
(so it cannot raise it), to watch it serve with more clients than
descriptors. Needs Python 3 only. The script raises its own RLIMIT_NOFILE
to its hard limit; N must stay below it.
"""
import argparse
import http.client
import os
import resource
import selectors
import socket
import statistics
import subprocess
import tempfile
import threading
import time

from bridge_process import bridge_env, free_port, resident_kib, threads


def start(binary, data, port, fd_limit):
    def lower_limit():
        if fd_limit:
            resource.setrlimit(resource.RLIMIT_NOFILE, (fd_limit, fd_limit))

    proc = subprocess.Popen([binary], stdout=subprocess.PIPE, env=bridge_env(data, port, LOCAL_HAVREL_HOST="127.0.0.1"),
                            preexec_fn=lower_limit)
    banner = proc.stdout.readline()
    assert b"listening at" in banner, banner
    return proc


def health_ms(port):
    begin = time.perf_counter()
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    conn.request("GET", "/health")
    reply = conn.getresponse()
    reply.read()
    conn.close()
    assert reply.status == 200, reply.status
    return (time.perf_counter() - begin) * 1000


class Crowd:
    """N open connections, half idle, half slow-header, kept at N."""

    def __init__(self, port, count):
        self.port = port
        self.selector = selectors.DefaultSelector()
        self.closed = {"idle": 0, "slow": 0}
        self.lock = threading.Lock()
        self.stopping = False
        for i in range(count):
            self.open("slow" if i % 2 else "idle")

    def open(self, kind):
        s = socket.socket()
        s.setblocking(True)
        s.connect(("127.0.0.1", self.port))
        if kind == "slow":
            s.sendall(b"GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: never-ending")
        s.setblocking(False)
        self.selector.register(s, selectors.EVENT_READ, kind)

    def watch(self):
        """Replaces every connection the bridge answers or closes."""
        while not self.stopping:
            for key, _ in self.selector.select(timeout=0.2):
                s, kind = key.fileobj, key.data
                self.selector.unregister(s)
                s.close()
                with self.lock:
                    self.closed[kind] += 1
                if not self.stopping:
                    self.open(kind)

    def close(self):
        self.stopping = True
        for key in list(self.selector.get_map().values()):
            self.selector.unregister(key.fileobj)
            key.fileobj.close()


def percentile(sorted_values, p):
    return sorted_values[min(len(sorted_values) - 1, int(len(sorted_values) * p / 100))]


def describe(name, times):
    times = sorted(times)
    return (f"{name}: p50 {percentile(times, 50):.2f} ms, p99 {percentile(times, 99):.2f} ms, "
            f"max {times[-1]:.2f} ms ({len(times)} requests)")


def crowd_round(proc, port, args):
    """One crowd: opened, held while /health is timed, then closed."""
    begin = time.perf_counter()
    crowd = Crowd(port, args.connections)
    opened_s = time.perf_counter() - begin
    watcher = threading.Thread(target=crowd.watch)
    watcher.start()
    time.sleep(1)
    times, rss_with, threads_with = [], 0, 0
    deadline = time.perf_counter() + args.seconds
    while time.perf_counter() < deadline:
        times.append(health_ms(port))
        if len(times) % 50 == 0:
            rss_with = max(rss_with, resident_kib(proc.pid))
            threads_with = max(threads_with, threads(proc.pid))
    crowd.stopping = True
    watcher.join()
    crowd.close()
    time.sleep(3)
    return {"opened_s": opened_s, "times": times, "closed": crowd.closed, "rss_with": rss_with,
            "threads_with": threads_with, "rss_after": resident_kib(proc.pid), "threads_after": threads(proc.pid)}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary", nargs="?", default="build/havrel-bridge")
    parser.add_argument("--connections", type=int, default=10000)
    parser.add_argument("--seconds", type=float, default=12)
    parser.add_argument("--rounds", type=int, default=2)
    parser.add_argument("--bridge-fd-limit", type=int, default=0)
    args = parser.parse_args()

    _, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))

    with tempfile.TemporaryDirectory() as data:
        port = free_port()
        proc = start(args.binary, data, port, args.bridge_fd_limit)
        try:
            baseline = [health_ms(port) for _ in range(200)]
            time.sleep(0.5)
            rss_before, threads_before = resident_kib(proc.pid), threads(proc.pid)
            rounds = [crowd_round(proc, port, args) for _ in range(args.rounds)]
            after = [health_ms(port) for _ in range(200)]
            alive = proc.poll() is None
        finally:
            proc.kill()
            proc.wait()

    limit = f", bridge RLIMIT_NOFILE {args.bridge_fd_limit}" if args.bridge_fd_limit else ""
    print(f"crowd: {args.connections} connections (half idle, half slow-header){limit}, "
          f"held {args.seconds:g} s, {args.rounds} rounds")
    print(describe("GET /health, fresh connection each, idle bridge", baseline))
    print(f"resident before: {rss_before / 1024:.1f} MiB; threads before: {threads_before}")
    for n, r in enumerate(rounds, 1):
        print(f"round {n}: opened in {r['opened_s']:.2f} s; closed by the bridge and replaced: "
              f"idle {r['closed']['idle']}, slow-header {r['closed']['slow']}")
        print("  " + describe("GET /health with the crowd open", r["times"]))
        print(f"  resident with the crowd {r['rss_with'] / 1024:.1f} MiB "
              f"({(r['rss_with'] - rss_before) * 1024 / args.connections:.0f} bytes per open connection), "
              f"3 s after {r['rss_after'] / 1024:.1f} MiB; threads with the crowd (max) {r['threads_with']}, "
              f"after {r['threads_after']}")
    print(describe("GET /health after the last round", after))
    print(f"bridge alive at the end: {alive}")


if __name__ == "__main__":
    main()
