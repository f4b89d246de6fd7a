#!/usr/bin/env python3
"""The Windows executable under Wine beside the Linux build: time from start
to the banner, resident memory when idle with one keep-alive client, and the
time of fs.search (content, no match; and by name) over HTTP on the same
tree. Wine adds its own costs, so the search figures are for scale only.

usage: bench/windows_under_wine.py WINDOWS_EXE LINUX_BINARY [TREE] [RUNS]

Defaults: TREE=/usr/include/boost/asio, RUNS=10. Needs wine64 (./scripts/build-windows
installs it); uses a Wine prefix of its own under /tmp.
"""
import http.client
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

from bridge_process import bridge_env, free_port, pair, resident_kib, threads

WINE = "/usr/lib/wine/wine64"


def wine_env():
    prefix = os.path.join(tempfile.gettempdir(), "havrel-bench-wineprefix")
    os.makedirs(prefix, exist_ok=True)
    return {"WINEPREFIX": prefix, "WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml="}


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def start(command, data, port, extra):
    env = bridge_env(data, port, **extra)
    began = time.perf_counter()
    proc = subprocess.Popen(command, stdout=subprocess.PIPE, env=env)
    banner = proc.stdout.readline()
    elapsed = (time.perf_counter() - began) * 1000
    assert b"listening at" in banner, banner
    return proc, elapsed


def search_ms(port, token, args, runs):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=600)
    body = json.dumps(args)
    times = []
    for _ in range(runs + 1):  # the first run fills the caches
        began = time.perf_counter()
        conn.request("POST", "/tool/fs.search", body, {"Authorization": "Bearer " + token})
        answer = json.loads(conn.getresponse().read())
        times.append((time.perf_counter() - began) * 1000)
        assert "result" in answer, answer
    conn.close()
    return statistics.median(times[1:])


def measure(label, command, tree, runs, extra):
    with tempfile.TemporaryDirectory() as data:
        starts, memory = [], []
        for _ in range(5):
            port = free_port()
            proc, elapsed = start(command, data if not extra else windows_path(data), port, extra)
            conn = http.client.HTTPConnection("127.0.0.1", port)
            for _ in range(20):
                conn.request("GET", "/health")
                conn.getresponse().read()
            time.sleep(0.3)
            starts.append(elapsed)
            memory.append(resident_kib(proc.pid))
            nthreads = threads(proc.pid)
            conn.close()
            proc.kill()
            proc.wait()
        port = free_port()
        proc, _ = start(command, data if not extra else windows_path(data), port, extra)
        token = pair(port)
        path = tree if not extra else windows_path(tree)
        content = search_ms(port, token, {"path": path, "query": "zqxjv_nomatch_kw", "mode": "content"}, runs)
        names = search_ms(port, token, {"path": path, "query": "zqxjv_nomatch_kw"}, runs)
        proc.kill()
        proc.wait()
    print(f"{label:8} start to banner median {statistics.median(starts):7.1f} ms   idle resident "
          f"{statistics.median(memory) / 1024:6.2f} MiB ({nthreads} threads)   content search {content:8.1f} ms   "
          f"name search {names:8.1f} ms")
    return content, names


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    exe, linux = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    tree = sys.argv[3] if len(sys.argv) > 3 else "/usr/include/boost/asio"
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 10
    extra = wine_env()
    subprocess.run(["wineserver", "-p"], env=dict(os.environ, **extra), stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run([WINE, "cmd", "/c", "exit"], env=dict(os.environ, **extra), stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    files = sum(len(f) for _, _, f in os.walk(tree))
    print(f"tree: {tree} ({files} files), {runs} searches each after one warm-up")
    linux_content, linux_names = measure("linux", [linux], tree, runs, {})
    wine_content, wine_names = measure("wine", [WINE, exe], tree, runs, extra)
    print(f"wine / linux: content search {wine_content / linux_content:.2f}x, name search "
          f"{wine_names / linux_names:.2f}x")
    subprocess.run(["wineserver", "-k"], env=dict(os.environ, **extra))
    return 0


if __name__ == "__main__":
    sys.exit(main())
