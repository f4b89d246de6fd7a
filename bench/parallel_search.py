#!/usr/bin/env python3
"""fs.search and fs.outline over HTTP, as a page sees them, beside the
well-known programs doing the same work on the same tree with their default
threads: ripgrep for content, fd for names, universal-ctags for the outline
(given exactly the files the bridge's answer lists). With --main, the same
calls against another build of the bridge (today's main) as well. With
--bench and --main-bench, the in-process Google Benchmark figures of the walk
with one worker (HAVREL_BENCH_WORKERS=1) beside main's.

Every figure is the median wall time of RUNS runs after one warm-up run that
fills the page cache; ratios are this bridge / the other (below 1: the bridge
is faster). The load average is printed before and after: the machine has
two cores and is shared.

usage: bench/parallel_search.py [BINARY] [--main MAIN_BINARY] [--runs N]
           [--tree DIR ...] [--outline DIR ...] [--bench B --main-bench B]

Defaults: BINARY build/havrel-bridge; trees /usr/include/boost and
/usr/include; outline folders /usr/include/boost, /usr/include,
/usr/include/boost/asio, /usr/include/boost/spirit, /usr/lib/python3.11.
Installs ripgrep, fd-find and universal-ctags with scripts/install-deps and
bench/packages-reading.txt.
"""
import argparse
import http.client
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

from bridge_process import free_port, pair, start_bridge

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
IGNORED = [".git", "node_modules", "dist", "build", ".next", ".cache", "coverage", "vendor"]
NO_MATCH = "zqxjv_nomatch_kw"
NO_MATCH_REGEX = "zqxjv_[0-9]+_kw"


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


class Bridge:
    """A started bridge and one keep-alive connection to it."""

    def __init__(self, binary):
        self.data = tempfile.TemporaryDirectory()
        self.port = free_port()
        self.proc = start_bridge(binary, self.data.name, self.port)
        self.headers = {"Authorization": "Bearer " + pair(self.port), "Content-Type": "application/json"}
        self.conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=600)

    def call(self, tool, args):
        """The call's result, parsed."""
        return json.loads(self.answer(tool, args))["result"]

    def answer(self, tool, args):
        """The body of a successful call, unparsed: the timed part ends with
        its last byte, so the client's JSON reader is not counted."""
        self.conn.request("POST", "/tool/" + tool, body=json.dumps(args), headers=self.headers)
        reply = self.conn.getresponse()
        body = reply.read()
        if reply.status != 200:
            raise RuntimeError("%s %s: %d %s" % (tool, args, reply.status, body[:300]))
        return body

    def close(self):
        self.conn.close()
        self.proc.terminate()
        self.proc.wait()
        self.data.cleanup()


def median_seconds(run, runs):
    run()  # warm-up: fills the page cache
    times = []
    for _ in range(runs):
        started = time.perf_counter()
        run()
        times.append(time.perf_counter() - started)
    return statistics.median(times)


def alternating_medians(ours, theirs, runs):
    """Median seconds of two calls timed in turn, each first on every other
    round, after one warm-up call of each."""
    ours()
    theirs()
    times = ([], [])
    for round_ in range(runs):
        order = (0, 1) if round_ % 2 else (1, 0)
        for side in order:
            started = time.perf_counter()
            (ours, theirs)[side]()
            times[side].append(time.perf_counter() - started)
    return statistics.median(times[0]), statistics.median(times[1])


def command_seconds(argv, runs):
    return median_seconds(lambda: subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL), runs)


def show(label, ours, other, other_name):
    print("%-52s %9.1f ms  %-12s %9.1f ms  ratio %5.2f" % (label, ours * 1000, other_name, other * 1000, ours / other),
          flush=True)


def rg_command(tree, query, regex):
    argv = ["rg", "-uuu", "--no-ignore", "-i", "--max-filesize", "1M"]
    if not regex:
        argv.append("-F")
    for name in IGNORED:
        argv += ["-g", "!" + name]
    return argv + ["--", query, tree]


def fd_command(tree, query):
    argv = ["fdfind", "-u"]
    for name in IGNORED:
        argv += ["-E", name]
    return argv + ["--", query, tree]


def compare_search(bridge, main, tree, runs):
    print("\n%s (%d files)" % (tree, sum(len(files) for _, _, files in os.walk(tree))), flush=True)
    cases = [
        ("content search, no match, vs rg", {"query": NO_MATCH, "mode": "content"}, rg_command(tree, NO_MATCH, False)),
        ("regex content search, no match, vs rg", {"query": NO_MATCH_REGEX, "mode": "content", "regex": True},
         rg_command(tree, NO_MATCH_REGEX, True)),
        ("name search, no match, vs fdfind", {"query": NO_MATCH}, fd_command(tree, NO_MATCH)),
    ]
    for label, args, argv in cases:
        args = dict(args, path=tree)
        ours = median_seconds(lambda: bridge.answer("fs.search", args), runs)
        show(label, ours, command_seconds(argv, runs), argv[0])
        if main:
            show("  the same vs main's bridge", ours, median_seconds(lambda: main.answer("fs.search", args), runs), "main")
    if main:
        args = {"path": tree, "query": "the", "mode": "content"}
        total = bridge.call("fs.search", args)["total"]
        # A call of a millisecond or two: many runs, taken in turn, so that
        # a noisy moment weighs on both sides alike.
        ours, theirs = alternating_medians(lambda: bridge.answer("fs.search", args),
                                           lambda: main.answer("fs.search", args), runs * 40)
        show("common word 'the' (cap 80, %d results) vs main" % total, ours, theirs, "main")


def compare_outline(bridge, main, folder, runs):
    args = {"path": folder, "maxSymbols": 1000, "maxFiles": 200}
    answer = bridge.call("fs.outline", args)
    files = [item["path"] for item in answer["files"]]
    with tempfile.NamedTemporaryFile("w", suffix=".list", delete=False) as listing:
        listing.write("\n".join(files) + "\n")
    try:
        ours = median_seconds(lambda: bridge.answer("fs.outline", args), runs)
        ctags = command_seconds(["ctags", "-f", "/dev/null", "-L", listing.name], runs)
        show("outline %s (%d files, %d symbols) vs ctags" % (folder, len(files), answer["totalSymbols"]), ours, ctags,
             "ctags")
        if main:
            show("  the same vs main's bridge", ours, median_seconds(lambda: main.answer("fs.outline", args), runs),
                 "main")
    finally:
        os.unlink(listing.name)


def compare_one_worker(bench, main_bench, trees, runs):
    """The walk with one worker (this build) beside main's walk, in-process."""
    print("\nin-process, one worker vs main (median of %d)" % runs, flush=True)
    for tree in trees:
        figures = {}
        for name, binary, extra in (("ours", bench, {"HAVREL_BENCH_WORKERS": "1"}), ("main", main_bench, {})):
            env = dict(os.environ, HAVREL_BENCH_TREE=tree, **extra)
            out = subprocess.run([binary, "--benchmark_filter=NoMatch|OutlineTreeCapped",
                                  "--benchmark_repetitions=%d" % runs, "--benchmark_min_time=0.2",
                                  "--benchmark_format=json"], env=env, capture_output=True, text=True, check=True)
            for item in json.loads(out.stdout)["benchmarks"]:
                if item.get("aggregate_name") == "median":
                    figures.setdefault(item["run_name"], {})[name] = item["real_time"]
        for run_name, pair_ in sorted(figures.items()):
            show("%s %s" % (tree, run_name.split("/")[0]), pair_["ours"] / 1000, pair_["main"] / 1000, "main")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary", nargs="?", default=os.path.join(ROOT, "build", "havrel-bridge"))
    parser.add_argument("--main", help="another build of the bridge to compare with")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--tree", action="append")
    parser.add_argument("--outline", action="append")
    parser.add_argument("--bench", help="this build's havrel_bench")
    parser.add_argument("--main-bench", help="main's havrel_bench")
    opts = parser.parse_args()
    trees = opts.tree or ["/usr/include/boost", "/usr/include"]
    outlines = opts.outline or ["/usr/include/boost", "/usr/include", "/usr/include/boost/asio",
                                "/usr/include/boost/spirit", "/usr/lib/python3.11"]
    subprocess.run([os.path.join(ROOT, "scripts", "install-deps"), os.path.join(ROOT, "bench", "packages-reading.txt")],
                   check=True)
    print("load before: %s; %d cores; runs: %d" % (load(), os.cpu_count(), opts.runs), flush=True)
    bridge = Bridge(opts.binary)
    main_bridge = Bridge(opts.main) if opts.main else None
    try:
        for tree in trees:
            compare_search(bridge, main_bridge, tree, opts.runs)
        print(flush=True)
        for folder in outlines:
            compare_outline(bridge, main_bridge, folder, opts.runs)
    finally:
        bridge.close()
        if main_bridge:
            main_bridge.close()
    if opts.bench and opts.main_bench:
        compare_one_worker(opts.bench, opts.main_bench, trees, opts.runs)
    print("\nload after: %s" % load())
    return 0


if __name__ == "__main__":
    sys.exit(main())
