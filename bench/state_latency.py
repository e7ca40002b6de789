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


def start(kind):
    if kind == "linux":
        cmd = [os.path.join(ROOT, "build", "linux", "vorlix"), "--no-watch"]
        env = dict(os.environ, DISPLAY="")
    else:
        cmd = ["wine", os.path.join(ROOT, "build", "windows", "Vorlix.exe"), "--no-watch"]
        env = dict(os.environ, WINEDEBUG="-all", DISPLAY="", WINEDLLOVERRIDES="mscoree,mshtml=;winebrowser.exe=d")
        env.setdefault("WINEPREFIX", os.path.join(ROOT, "build", "windows", "wineprefix"))
    proc = subprocess.Popen(cmd, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, start_new_session=True)
    line = b""
    deadline = time.time() + 120
    while b"\n" not in line and time.time() < deadline:
        chunk = proc.stdout.read1(256)
        if not chunk:
            break
        line += chunk
    m = re.search(r"(http://127\.0\.0\.1:\d+/)", line.decode("utf-8", "replace"))
    if not m:
        proc.kill()
        raise SystemExit(f"state_latency: {kind} program printed no address")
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
