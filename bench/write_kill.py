#!/usr/bin/env python3
"""The bridge killed by SIGKILL at random moments while fs.patch rewrites a
20 MB file, round after round: after each kill the file must hold one whole
version (the last one answered, or the one after it) and every backup record
must be whole JSON holding a whole version. Prints the counts; exits 1 when
any file or record was torn.

usage: bench/write_kill.py [BINARY] [ROUNDS] [MAX_KILL_DELAY_MS]
"""
import base64
import http.client
import json
import os
import random
import shutil
import signal
import sys
import tempfile
import threading
import time

from bridge_process import free_port, pair, start_bridge

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

BODY = b"".join(b"line %08d of a long file that is written whole\n" % i for i in range(440_000))


def head(version):
    return b"version %08d\n" % version


def tail(version):
    return b"end %08d\n" % version


def content_of(version):
    return head(version) + BODY + tail(version)


def version_of(data):
    """The version the bytes are, whole; -1 when they are no whole version."""
    if not data.startswith(b"version "):
        return -1
    try:
        version = int(data[8:16])
    except ValueError:
        return -1
    return version if data == content_of(version) else -1


def patch_forever(port, token, target, start, answered, refusals):
    """fs.patch from one version to the next until the bridge dies."""
    headers = {"Authorization": "Bearer " + token, "Content-Type": "application/json"}
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=120)
    version = start
    try:
        while True:
            hunks = [{"search": head(version).decode(), "replace": head(version + 1).decode()},
                     {"search": tail(version).decode(), "replace": tail(version + 1).decode()}]
            conn.request("POST", "/tool/fs.patch", body=json.dumps({"path": target, "hunks": hunks}), headers=headers)
            reply = conn.getresponse()
            text = reply.read()
            if reply.status != 200:
                refusals.append((reply.status, text[:200]))
                return
            version += 1
            answered[0] = version
    except (OSError, http.client.HTTPException):
        pass  # the connection died with the bridge
    finally:
        conn.close()


def set_yolo(port, token):
    conn = http.client.HTTPConnection("127.0.0.1", port)
    conn.request("POST", "/settings/permission-mode", body='{"mode":"yolo"}',
                 headers={"Authorization": "Bearer " + token, "Content-Type": "application/json"})
    assert conn.getresponse().status == 200
    conn.close()


def check_records(folder, counts):
    """Every record whole and holding a whole version; the folder is emptied
    so the disk does not fill over the rounds."""
    if not os.path.isdir(folder):
        return
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        if name.endswith(".json.partial"):
            counts["partial records"] += 1
        else:
            counts["records"] += 1
            try:
                with open(path, "rb") as f:
                    record = json.loads(f.read())
                if version_of(base64.b64decode(record["content64"])) < 0:
                    counts["records without a whole version"] += 1
            except (ValueError, KeyError):
                counts["torn records"] += 1
        os.remove(path)


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "havrel-bridge")
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    max_delay = int(sys.argv[3]) if len(sys.argv) > 3 else 3000
    counts = {"rounds": 0, "patches answered": 0, "torn files": 0, "files behind the last answer": 0,
              "records": 0, "torn records": 0, "records without a whole version": 0, "partial records": 0,
              "leftover copies": 0}
    started = time.time()
    with tempfile.TemporaryDirectory() as data, tempfile.TemporaryDirectory() as work:
        target = os.path.join(work, "big.txt")
        with open(target, "wb") as f:
            f.write(content_of(0))
        known = 0
        for round_number in range(1, rounds + 1):
            port = free_port()
            proc = start_bridge(binary, data, port, HOME=work)
            token = pair(port)
            set_yolo(port, token)
            answered, refusals = [known], []
            caller = threading.Thread(target=patch_forever, args=(port, token, target, known, answered, refusals))
            caller.start()
            time.sleep(random.uniform(0, max_delay) / 1000)
            proc.send_signal(signal.SIGKILL)
            proc.wait()
            proc.stdout.close()
            caller.join()
            if refusals:
                print("round %d: refused %r" % (round_number, refusals[0]), file=sys.stderr)
                return 1
            counts["rounds"] += 1
            counts["patches answered"] += answered[0] - known
            with open(target, "rb") as f:
                now = version_of(f.read())
            if now < 0:
                counts["torn files"] += 1
                print("round %d: the file is torn" % round_number, file=sys.stderr)
                with open(target, "wb") as f:  # go on from a whole version
                    f.write(content_of(answered[0]))
                now = answered[0]
            elif now not in (answered[0], answered[0] + 1):
                counts["files behind the last answer"] += 1
            check_records(os.path.join(data, "backups"), counts)
            for name in os.listdir(work):
                if name != "big.txt":
                    counts["leftover copies"] += 1
                    os.remove(os.path.join(work, name))
            known = now
            if round_number % 100 == 0:
                print("%d rounds, %.0f s" % (round_number, time.time() - started), file=sys.stderr, flush=True)
    counts["seconds"] = round(time.time() - started)
    print(json.dumps(counts, indent=2))
    bad = counts["torn files"] + counts["files behind the last answer"] + counts["torn records"] + \
        counts["records without a whole version"]
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
