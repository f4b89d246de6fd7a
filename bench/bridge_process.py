"""The bridge binary as the benchmark scripts start and watch it: a free
loopback port, the environment of a private data folder, start-up up to the
banner, pairing, and the process's resident memory and thread count."""
import http.client
import json
import os
import socket
import subprocess


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def bridge_env(data, port, **extra):
    """The environment of a bridge on port with its data in data, no window."""
    return dict(os.environ, LOCAL_HAVREL_DATA=data, LOCAL_HAVREL_PORT=str(port), LOCAL_HAVREL_GUI="0", **extra)


def start_bridge(binary, data, port, **extra):
    """Starts the bridge and returns once it printed its banner. Its standard
    error stays the caller's, so a failure to start is seen."""
    proc = subprocess.Popen([binary], stdout=subprocess.PIPE, env=bridge_env(data, port, **extra))
    banner = proc.stdout.readline()
    assert b"listening at" in banner, banner
    return proc


def pair(port):
    """A fresh bearer token."""
    conn = http.client.HTTPConnection("127.0.0.1", port)
    conn.request("POST", "/pair/start")
    token = json.loads(conn.getresponse().read())["token"]
    conn.close()
    return token


def status_kib(pid, field):
    """A KiB figure of /proc/PID/status, e.g. "VmRSS" (resident now) or
    "VmHWM" (the peak resident size); 0 when the field is missing."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def resident_kib(pid):
    return status_kib(pid, "VmRSS")


def peak_kib(pid):
    return status_kib(pid, "VmHWM")


def threads(pid):
    return len(os.listdir(f"/proc/{pid}/task"))
