#!/usr/bin/env python3
"""Drives havrel-bridge.exe under Wine over HTTP from Linux, as a page would.

usage: blackbox_test.py BRIDGE_EXE STAND_IN_EXE

Starts the bridge on a free loopback port with a temporary data folder and a
stand-in powershell.exe and cscript.exe first on the search path (Wine's own
do nothing), then checks the banner, health, pairing, the tool list, the
reading tools on a fixture tree, a journaled write and its undo, an edit and
its backup, shell.run through cmd.exe (output, exit code, a time-out that ends
the whole child tree), the command lines handed to PowerShell and the script
host, the 1 MiB body rule, repair and quit. Exits non-zero on the first
failed check.
"""
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

WINE = os.environ.get("HAVREL_WINE", "/usr/lib/wine/wine64")


def windows_path(unix_path):
    """Wine maps the Unix root to drive Z:."""
    return "Z:" + os.path.abspath(unix_path).replace("/", "\\")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Failure(Exception):
    pass


def check(condition, what, detail=""):
    if not condition:
        raise Failure(f"{what}: {detail}" if detail else what)
    print(f"ok   {what}")


class Bridge:
    def __init__(self, base):
        self.base = base
        self.token = None

    def request(self, method, path, body=None, raw=None, headers=None):
        data = raw if raw is not None else (None if body is None else json.dumps(body).encode())
        req = urllib.request.Request(self.base + path, data=data, method=method)
        if self.token:
            req.add_header("Authorization", "Bearer " + self.token)
        for k, v in (headers or {}).items():
            req.add_header(k, v)
        try:
            with urllib.request.urlopen(req, timeout=60) as res:
                status, text = res.status, res.read().decode()
        except urllib.error.HTTPError as err:
            status, text = err.code, err.read().decode()
        try:
            return status, json.loads(text)
        except ValueError:
            return status, text

    def tool(self, name, args):
        status, answer = self.request("POST", "/tool/" + name, args)
        return status, (answer.get("result") if status == 200 else answer)


def stand_in_records(log):
    if not os.path.exists(log):
        return []
    with open(log, encoding="utf-8") as f:
        return [json.loads(line) for line in f if line.strip()]


def wait_for(predicate, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.1)
    return predicate()


def run(bridge_exe, stand_in_exe, work):
    data = os.path.join(work, "data")
    tree = os.path.join(work, "tree")
    bin_dir = os.path.join(work, "stand-ins")
    log = os.path.join(work, "stand-in.jsonl")
    os.makedirs(os.path.join(tree, "src"))
    os.makedirs(bin_dir)
    for name in ("powershell.exe", "cscript.exe"):
        shutil.copy(stand_in_exe, os.path.join(bin_dir, name))
    with open(os.path.join(tree, "notes.txt"), "w", newline="") as f:
        f.write("first line\r\nsecond needle line\r\nthird\r\n")
    with open(os.path.join(tree, "src", "tool.py"), "w") as f:
        f.write("class Finder:\n    def find_needle(self):\n        return 1\n")
    with open(os.path.join(tree, "café.txt"), "w", encoding="utf-8") as f:
        f.write("crème brûlée needle\n")

    port = free_port()
    env = dict(os.environ)
    env.update({
        "WINEDEBUG": "-all",
        "WINEDLLOVERRIDES": "mscoree,mshtml=",
        "WINEPATH": windows_path(bin_dir),
        "LOCAL_HAVREL_PORT": str(port),
        "LOCAL_HAVREL_DATA": windows_path(data),
        "LOCAL_HAVREL_GUI": "1",
        "HAVREL_STAND_IN_LOG": windows_path(log),
        "HAVREL_STAND_IN_STDOUT": "stand-in answered",
    })
    started = time.monotonic()
    proc = subprocess.Popen([WINE, bridge_exe], env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        banner = proc.stdout.readline().strip()
        print(f"     start to banner {1000 * (time.monotonic() - started):.0f} ms under Wine")
        expected = f"Local Havrel 0.2.1-HV listening at http://127.0.0.1:{port}/"
        check(banner == expected, "banner", repr(banner))
        bridge = Bridge(f"http://127.0.0.1:{port}")

        status, health = bridge.request("GET", "/health")
        check(status == 200 and health["ok"] is True and health["status"] == "running", "health", health)
        check(health["dataDir"] == windows_path(data), "data folder as given", health["dataDir"])

        # The control window: the script is written and PowerShell started on it.
        script = os.path.join(data, "havrel-bridge-control.ps1")
        check(wait_for(lambda: any("-File" in r["argv"] for r in stand_in_records(log)), 20),
              "control window started through PowerShell", stand_in_records(log))
        record = next(r for r in stand_in_records(log) if "-File" in r["argv"])
        check(record["argv"][1:] == ["-NoProfile", "-ExecutionPolicy", "Bypass", "-STA", "-WindowStyle", "Normal",
                                     "-File", windows_path(script)], "control window arguments", record["argv"])
        with open(script, "rb") as f:
            check(f.read(3) == b"\xef\xbb\xbf", "control script starts with a UTF-8 byte-order mark")
        with open(os.path.join(data, "bridge-startup.log"), encoding="utf-8") as f:
            check(f"opened control gui http://127.0.0.1:{port}/" in f.read(), "startup log names the window")

        status, answer = bridge.request("GET", "/tools")
        check(status == 401, "tools need pairing", status)
        status, pair = bridge.request("POST", "/pair/start")
        check(status == 200 and len(pair["token"]) == 43, "pairing", pair)
        bridge.token = pair["token"]
        status, answer = bridge.request("GET", "/tools")
        check(status == 200 and len(answer["tools"]) == 6, "tool list", answer)
        status, answer = bridge.request("POST", "/settings/permission-mode", {"mode": "yolo"})
        check(status == 200 and answer["permissionMode"] == "yolo", "mode yolo", answer)

        wtree = windows_path(tree)
        status, listing = bridge.tool("fs.list", {"path": wtree})
        names = [e["name"] for e in listing.get("entries", [])] if status == 200 else listing
        check(status == 200 and names == ["café.txt", "notes.txt", "src"], "fs.list, sorted, non-ASCII", names)
        status, stat = bridge.tool("fs.stat", {"path": wtree + "\\notes.txt"})
        check(status == 200 and stat["size"] == 39 and stat["mode"] == "-rw-rw-rw-", "fs.stat", stat)
        status, read = bridge.tool("fs.read", {"path": wtree + "\\notes.txt", "startLine": 2, "endLine": 2})
        check(status == 200 and "second needle line" in read["content"], "fs.read line range", read)
        status, found = bridge.tool("fs.search", {"path": wtree, "query": "NEEDLE", "mode": "content"})
        paths = sorted(r["path"] for r in found.get("results", []) if r["type"] == "match") if status == 200 else found
        check(paths == [wtree + "\\café.txt", wtree + "\\notes.txt", wtree + "\\src\\tool.py"],
              "fs.search content, any letter case", paths)
        status, outline = bridge.tool("fs.outline", {"path": wtree})
        symbols = sorted(s["name"] for f in outline.get("files", []) for s in f["symbols"]) if status == 200 else outline
        check("Finder" in symbols and "find_needle" in symbols, "fs.outline", symbols)
        status, missing = bridge.tool("fs.read", {"path": wtree + "\\absent.txt"})
        check(status == 500 and "absent.txt" in missing["error"], "a missing file is a clear error", missing)
        # A device name is never opened as a file (a read of CON would wait for
        # ever); a stream that does not exist is a missing file; a long-path
        # prefix reads the file itself.
        status, answer = bridge.tool("fs.read", {"path": "CON"})
        check(status == 500 and "CON" in answer["error"], "fs.read of CON is refused", answer)
        status, answer = bridge.tool("fs.read", {"path": wtree + "\\notes.txt:stream"})
        check(status == 500 and "notes.txt:stream" in answer["error"], "a missing data stream is an error", answer)
        status, answer = bridge.tool("fs.read", {"path": "\\\\?\\" + wtree + "\\notes.txt"})
        check(status == 200 and answer["content"].startswith("first line"), "a \\\\?\\ path reads the file", answer)

        a, b = wtree + "\\a.txt", wtree + "\\notes.txt"
        status, tx = bridge.tool("fs.write_many", {"files": [{"path": a, "content": "A"},
                                                             {"path": b, "content": "replaced"}]})
        check(status == 200 and tx["state"] == "committed", "fs.write_many commits", tx)
        with open(os.path.join(tree, "notes.txt"), newline="") as f:
            check(f.read() == "replaced", "fs.write_many wrote the file")
        status, undo = bridge.tool("fs.undo", {"transactionId": tx["transactionId"]})
        check(status == 200 and undo["state"] == "committed", "fs.undo of the transaction", undo)
        with open(os.path.join(tree, "notes.txt"), newline="") as f:
            check(f.read() == "first line\r\nsecond needle line\r\nthird\r\n", "undo restored the old bytes")
        check(not os.path.exists(os.path.join(tree, "a.txt")), "undo removed the new file")

        status, edit = bridge.tool("fs.edit", {"path": b, "search": "third", "replace": "3rd"})
        check(status == 200 and edit["replacements"] == 1 and edit["backupId"], "fs.edit", edit)
        with open(os.path.join(tree, "notes.txt"), newline="") as f:
            check(f.read().endswith("3rd\r\n"), "fs.edit changed the file")
        status, restored = bridge.tool("fs.undo", {"backupId": edit["backupId"]})
        check(status == 200 and restored["restored"] is True, "fs.undo of the backup", restored)
        with open(os.path.join(tree, "notes.txt"), newline="") as f:
            check(f.read().endswith("third\r\n"), "backup restored")

        status, ran = bridge.tool("shell.run", {"command": "echo hi&& exit 3", "shell": "cmd", "cwd": wtree})
        check(status == 200 and ran["exitCode"] == 3 and ran["stdout"].strip() == "hi", "cmd output and exit code", ran)
        # cmd.exe takes the command between one pair of quotes, unescaped.
        status, ran = bridge.tool("shell.run", {"command": 'echo "a b"& if "x"=="x" echo same', "shell": "cmd"})
        check(status == 200 and ran["stdout"] == '"a b"\r\nsame\r\n', "cmd receives quotes as written", ran)
        status, ran = bridge.tool("shell.run", {"command": "echo oops 1>&2", "shell": "cmd"})
        check(status == 200 and ran["stderr"].strip() == "oops" and ran["stdout"] == "", "cmd standard error", ran)
        status, ran = bridge.tool("shell.run", {"command": "cd", "shell": "cmd", "cwd": wtree})
        check(status == 200 and ran["stdout"].strip().lower() == wtree.lower(), "cmd working folder", ran)
        status, ran = bridge.tool("shell.run", {"command": "echo café& dir /b", "shell": "cmd", "cwd": wtree})
        lines = ran["stdout"].split("\r\n") if status == 200 else ran
        check(status == 200 and lines[0] == "café" and "café.txt" in lines,
              "cmd output in the OEM code page arrives as UTF-8", ran)
        before = time.monotonic()
        status, ran = bridge.tool("shell.run", {"command": "cmd /c ping -n 60 127.0.0.1 >NUL", "shell": "cmd",
                                                "timeoutMs": 1500})
        took = time.monotonic() - before
        check(status == 500 and ran["error"] == "Command timed out after 1500ms" and took < 10,
              f"time-out ends the call ({took:.1f} s)", ran)
        check(wait_for(lambda: subprocess.run(["pgrep", "-f", "ping.exe"], capture_output=True).returncode != 0, 5),
              "time-out ended the whole child tree")

        def last_record(before_count):
            records = stand_in_records(log)
            return records[-1] if len(records) > before_count else None

        count = len(stand_in_records(log))
        status, ran = bridge.tool("shell.run", {"command": "Write-Output \"a b\"; 'it''s'", "shell": "powershell"})
        record = last_record(count)
        check(status == 200 and ran["stdout"] == "stand-in answered" and ran["exitCode"] == 0, "PowerShell result", ran)
        check(record and record["argv"][1:] == ["-NoProfile", "-ExecutionPolicy", "Bypass", "-Command",
                                                "Write-Output \"a b\"; 'it''s'"], "PowerShell arguments", record)

        count = len(stand_in_records(log))
        status, ran = bridge.tool("browser.open", {"url": "https://example.org/a'b?q=$x"})
        record = last_record(count)
        check(status == 200 and record and record["argv"][-1] == "Start-Process 'https://example.org/a''b?q=$x'",
              "browser.open command", record)

        count = len(stand_in_records(log))
        status, ran = bridge.tool("input.mouse", {"x": 10, "y": 20, "action": "leftClick"})
        record = last_record(count)
        check(status == 200 and record and "System.Drawing.Point(10, 20)" in record["argv"][-1]
              and "mouse_event(0x0002" in record["argv"][-1], "input.mouse command", record)

        count = len(stand_in_records(log))
        status, shot = bridge.tool("desktop.screenshot", {})
        record = last_record(count)
        check(status == 500 and shot["error"].startswith("screenshot failed (exit code 0)"),
              "a capture that wrote no file is an error", shot)
        check(record and re.search(r"\$bmp\.Save\('Z:.*\\screenshots\\screenshot-\d+\.png'", record["argv"][-1]),
              "screenshot command saves under the data folder", record)

        count = len(stand_in_records(log))
        status, keys = bridge.tool("input.keyboard", {"keys": "hé\"there{ENTER}"})
        record = last_record(count)
        check(status == 200 and record and record["argv"][1] == "//nologo"
              and re.fullmatch(r"Z:.*\\sendkeys-\d+\.vbs", record["argv"][2]), "input.keyboard runs the script", record)
        with open(record["argv"][2][2:].replace("\\", "/"), "rb") as f:
            script = f.read()
        check(script.startswith(b"\xff\xfe") and script[2:].decode("utf-16-le") ==
              'set shell = CreateObject("WScript.Shell")\nshell.SendKeys "hé""there{ENTER}"\n',
              "the keystroke script is UTF-16 with its mark, every key as typed", script)

        body = b'{"path": "' + b"x" * (1024 * 1024) + b'"}'
        status, answer = bridge.request("POST", "/tool/fs.stat", raw=body)
        check(status == 400 and answer == {"error": "Request too large"}, "a body over 1 MiB is refused", answer)
        status, answer = bridge.request("POST", "/tool/fs.stat", raw=b" " * (1024 * 1024 - 2) + b"{}")
        check(status == 500 and answer["error"] == "path is required", "a body of exactly 1 MiB is read", answer)

        # A second bridge on the same port may not bind it: it exits with 1
        # and leaves the error page.
        second_data = os.path.join(work, "second")
        second = subprocess.run([WINE, bridge_exe], env=dict(env, LOCAL_HAVREL_DATA=windows_path(second_data),
                                                             LOCAL_HAVREL_GUI="0"),
                                stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
        check(second.returncode == 1 and f"listen tcp 127.0.0.1:{port}: bind:" in second.stderr,
              "a second bridge on the taken port exits with 1", (second.returncode, second.stderr))
        check(os.path.exists(os.path.join(second_data, "bridge-startup-error.html")), "the second leaves its error page")
        status, health = bridge.request("GET", "/health")
        check(status == 200, "the first bridge still answers", status)

        status, repair = bridge.request("POST", "/control/repair")
        check(status == 200 and repair["ok"] is True and repair["stoppedProcesses"] == 0, "repair", repair)
        status, quit_answer = bridge.request("POST", "/control/quit")
        check(status == 200 and quit_answer == {"closing": True}, "quit answers", quit_answer)
        code = proc.wait(timeout=20)
        check(code == 0, "quit exits with code 0", code)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    work = tempfile.mkdtemp(prefix="havrel-win-")
    try:
        run(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), work)
    except Failure as failure:
        print(f"FAIL {failure}")
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
