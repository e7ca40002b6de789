#!/usr/bin/env python3
"""Latency of GET /api/state (the snapshot, which reads every tweak's registry values),
median and p99 over many calls, against a running program started here.

    state_latency.py linux|wine [calls]

"wine" runs the Windows build under Wine, so the tweaks are read from a real registry.
"""
import os
import re
import statistics
import subprocess
import sys
import time
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import e2e  # noqa: E402  (the program's start and stop, shared with the end-to-end tests)


def start(kind):
    if kind == "wine":
        return e2e.start_wine()
    proc = subprocess.Popen([os.path.join(ROOT, "build", "linux", "vorlix"), "--no-watch"], env=dict(os.environ, DISPLAY=""),
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, start_new_session=True)
    line = proc.stdout.readline().decode("utf-8", "replace")
    m = re.search(r"(http://127\.0\.0\.1:\d+/)", line)
    if not m:
        proc.kill()
        raise SystemExit("state_latency: the program printed no address")
    return proc, m.group(1)


def main():
    kind = sys.argv[1] if len(sys.argv) > 1 else "linux"
    calls = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    proc, base = start(kind)
    try:
        url = base + "api/state"
        urllib.request.urlopen(url, timeout=30).read()  # warm-up
        times = []
        for _ in range(calls):
            t = time.perf_counter()
            urllib.request.urlopen(url, timeout=30).read()
            times.append((time.perf_counter() - t) * 1000)
        times.sort()
        p99 = times[min(len(times) - 1, int(len(times) * 0.99))]
        print(f"GET /api/state ({kind}, {calls} calls): median {statistics.median(times):.2f} ms, p99 {p99:.2f} ms")
    finally:
        try:
            proc.stdin.write(b"\n")
            proc.stdin.close()
            proc.wait(timeout=20)
        except Exception:
            proc.kill()


if __name__ == "__main__":
    main()
