#!/usr/bin/env python3
"""Crash rounds: the real bridge is killed (SIGKILL) at a random moment while
a client sends 12-file fs.write_many calls, then started again, round after
round over one data folder.

usage: bench/recovery_rounds.py [BINARY] [ROUNDS (default 200)] [SEED]

Each call writes version N of all twelve targets (half of them created by the
first call); with every step flushed to disk one call takes about half a
second, so the kill comes 0.02 to 1.5 s after the client starts, landing
before, inside and between commits. After the kill it notes what the crash left: a journal at
"committing" or "rolling_back", targets of different versions, replace
temporaries ("*.havrel-*") beside the targets. After the restart it checks:
every target holds the same whole version, that version is the newest
committed one and not older than the last call answered 200, no temporary
is left, no journal is unfinished or needs recovery, and /health's
recoveredTransactions equals the unfinished journals the kill left.
Prints the figures; exits 1 when a check fails.
"""
import http.client
import json
import os
import random
import re
import subprocess
import sys
import tempfile
import threading
import time

from bridge_process import bridge_env, free_port, pair

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TARGETS = 12
LINE = re.compile(rb"file (\d+) version (\d+)\n")


def content(file, version):
    """Whole version text of a target; sizes differ so replaces take a while."""
    line = f"file {file} version {version}\n"
    size = 2000 + file * 6000 + (version % 5) * 100
    return line * -(-size // len(line))


def target(work, file):
    return os.path.join(work, f"t{file}.txt")


def version_of(work, file):
    """The version a target holds; 0 for an odd target still missing, -1 when
    it is not one whole version."""
    try:
        with open(target(work, file), "rb") as f:
            data = f.read()
    except FileNotFoundError:
        return 0 if file % 2 else -1
    m = LINE.match(data)
    if not m or int(m.group(1)) != file:
        return -1
    version = int(m.group(2))
    return version if data == content(file, version).encode() else -1


def census(data):
    """(unfinished journals, journals needing recovery, newest committed version)."""
    unfinished = needing = newest = 0
    root = os.path.join(data, "transactions")
    for tx in os.listdir(root) if os.path.isdir(root) else []:
        try:
            with open(os.path.join(root, tx, "journal.json"), "rb") as f:
                journal = json.loads(f.read())
        except FileNotFoundError:
            continue
        state = journal["state"]
        unfinished += state in ("committing", "rolling_back")
        needing += state == "recovery_required"
        if state == "committed":
            with open(os.path.join(root, tx, "staged", "0000.after"), "rb") as f:
                newest = max(newest, int(LINE.match(f.read()).group(2)))
    return unfinished, needing, newest


def temporaries(work):
    return [name for name in os.listdir(work) if ".havrel-" in name]


def start(binary, data, port):
    began = time.monotonic()
    proc = subprocess.Popen([binary], stdout=subprocess.PIPE, env=bridge_env(data, port))
    banner = proc.stdout.readline()
    assert b"listening at" in banner, banner
    return proc, time.monotonic() - began


def request(conn, method, path, body=None, token=None):
    headers = {"Content-Type": "application/json"}
    if token:
        headers["Authorization"] = "Bearer " + token
    conn.request(method, path, body=body, headers=headers)
    reply = conn.getresponse()
    return reply.status, reply.read()


def writer(port, token, work, first, state):
    """Sends write_many calls of versions first, first+1, ... until the
    bridge dies; keeps the newest version answered 200."""
    conn = http.client.HTTPConnection("127.0.0.1", port)
    version = first
    try:
        while True:
            files = [{"path": target(work, f), "content": content(f, version)} for f in range(TARGETS)]
            status, body = request(conn, "POST", "/tool/fs.write_many", json.dumps({"files": files}), token)
            if status != 200:
                state["refused"] = (status, body[:200])
                return
            state["acknowledged"] = version
            version += 1
    except (OSError, http.client.HTTPException):
        return  # killed


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "havrel-bridge")
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else random.randrange(1 << 30)
    rng = random.Random(seed)
    failures = []
    at_kill = {"unfinished": 0, "mixed": 0, "temporaries": 0}
    recovered_total = 0
    startup = {False: [], True: []}  # start-to-banner seconds, by whether a journal was to be finished
    calls = 0
    with tempfile.TemporaryDirectory() as data, tempfile.TemporaryDirectory() as work:
        for f in range(0, TARGETS, 2):
            with open(target(work, f), "w") as out:
                out.write(content(f, 0))
        token = None
        acknowledged = 0
        expected = 0
        for round_ in range(rounds + 1):
            port = free_port()
            proc, seconds = start(binary, data, port)
            startup[expected > 0].append(seconds)
            conn = http.client.HTTPConnection("127.0.0.1", port)
            status, body = request(conn, "GET", "/health")
            health = json.loads(body)
            recovered = health.get("recoveredTransactions")
            recovered_total += recovered or 0
            versions = [version_of(work, f) for f in range(TARGETS)]
            unfinished, needing, newest = census(data)
            problems = []
            if recovered != expected:
                problems.append(f"recoveredTransactions {recovered}, expected {expected}")
            if len(set(versions)) != 1 or versions[0] < 0:
                problems.append(f"targets of several versions {versions}")
            elif versions[0] != newest:
                problems.append(f"targets at {versions[0]}, newest committed {newest}")
            if versions[0] < acknowledged:
                problems.append(f"acknowledged version {acknowledged} lost")
            if temporaries(work):
                problems.append(f"temporaries left {temporaries(work)}")
            if unfinished or needing:
                problems.append(f"{unfinished} unfinished and {needing} recovery_required journals")
            if problems:
                failures.append(f"round {round_}: " + "; ".join(problems))
            if round_ == rounds:
                proc.kill()
                proc.wait()
                break
            if token is None:
                token = pair(port)
                status, body = request(conn, "POST", "/settings/permission-mode", '{"mode":"yolo"}', token)
                assert status == 200, body
            conn.close()

            state = {"acknowledged": acknowledged}
            thread = threading.Thread(target=writer, args=(port, token, work, max(versions) + 1, state))
            thread.start()
            time.sleep(rng.uniform(0.02, 1.5))
            proc.kill()
            proc.wait()
            thread.join()
            if "refused" in state:
                failures.append(f"round {round_}: call refused {state['refused']}")
            calls += state["acknowledged"] - acknowledged
            acknowledged = state["acknowledged"]
            expected, _, _ = census(data)
            after = [version_of(work, f) for f in range(TARGETS)]
            at_kill["unfinished"] += expected > 0
            at_kill["mixed"] += len(set(after)) > 1
            at_kill["temporaries"] += bool(temporaries(work))

    print(f"rounds {rounds} (seed {seed}), 12-file fs.write_many calls answered 200: {calls}")
    print(f"kills that left: an unfinished journal {at_kill['unfinished']}, targets of mixed versions "
          f"{at_kill['mixed']}, replace temporaries beside the targets {at_kill['temporaries']}")
    print(f"after restart: recoveredTransactions summed {recovered_total}; rounds failing a check {len(failures)}")
    for unfinished, times in sorted(startup.items()):
        times.sort()
        if times:
            print(f"start to banner {'with' if unfinished else 'without'} a transaction to roll back: "
                  f"{len(times)} starts, median {times[len(times) // 2] * 1000:.1f} ms, max {times[-1] * 1000:.1f} ms")
    for failure in failures[:20]:
        print("FAIL", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
