#!/usr/bin/env python3
"""Time from process start to the banner, and resident memory when idle with
one keep-alive client.

usage: bench/startup_memory.py BINARY [RUNS]
"""
import http.client
import statistics
import subprocess
import sys
import tempfile
import time

from bridge_process import bridge_env, free_port, resident_kib, threads


def one_run(binary):
    with tempfile.TemporaryDirectory() as data:
        port = free_port()
        env = bridge_env(data, port)
        start = time.perf_counter()
        proc = subprocess.Popen([binary], stdout=subprocess.PIPE, env=env)
        banner = proc.stdout.readline()
        elapsed = (time.perf_counter() - start) * 1000
        assert b"listening at" in banner, banner
        conn = http.client.HTTPConnection("127.0.0.1", port)
        for _ in range(20):
            conn.request("GET", "/health")
            conn.getresponse().read()
        time.sleep(0.3)
        rss = resident_kib(proc.pid)
        nthreads = threads(proc.pid)
        conn.close()
        proc.kill()
        proc.wait()
        return elapsed, rss, nthreads


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else "build/havrel-bridge"
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    results = [one_run(binary) for _ in range(runs)]
    times = sorted(r[0] for r in results)
    rss = sorted(r[1] for r in results)
    print(f"start to banner: median {statistics.median(times):.1f} ms, min {times[0]:.1f}, max {times[-1]:.1f} ({runs} runs)")
    print(f"idle resident with one keep-alive client: median {statistics.median(rss) / 1024:.2f} MiB, "
          f"max {rss[-1] / 1024:.2f} MiB, threads {results[-1][2]}")


if __name__ == "__main__":
    main()
