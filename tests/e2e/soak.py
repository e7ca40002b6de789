#!/usr/bin/env python3
"""The soak: Vorlix.exe under Wine for a bounded time, with the front-end's polling and the
user's heavy operations in a loop (rescans, tweak batches and restores, quick benchmarks,
junk scans, disk scans). Resident memory, open handles (the Wine process's file descriptors,
which back its file, socket and event handles) and threads are sampled every few seconds;
after warm-up they must stay flat. Writes samples.csv and soak.svg into the output folder.
Not part of the test command: `make soak` (SOAK_MINUTES, default 30).
Usage: soak.py [minutes] [output folder, default build/soak]
"""
import csv
import json
import os
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e import ROOT, request, start_wine, stop_group, quit_wine, token_of, clear_wine_data  # noqa: E402
from fixture_pc import win_path  # noqa: E402

STUBS = os.path.join(ROOT, "build", "windows", "tests", "win", "stubs")
SAMPLE_S = 5


def program_pid(session):
    """The Wine process of Vorlix.exe started in `session` (its own session, by start_wine)."""
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            if int(fields[3]) != session:
                continue
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                if b"Vorlix.exe" in f.read():
                    return int(pid)
        except (OSError, IndexError, ValueError):
            pass
    return None


def sample(pid):
    rss = threads = None
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                rss = int(line.split()[1]) / 1024
            elif line.startswith("Threads:"):
                threads = int(line.split()[1])
    return rss, len(os.listdir(f"/proc/{pid}/fd")), threads


class Api:
    def __init__(self, base):
        self.base = base
        self.token = token_of(request(base)[1])
        self.failures = 0

    def get(self, path):
        status, body = request(self.base + path.lstrip("/"), timeout=60)
        if status != 200:
            self.failures += 1
        return json.loads(body) if body.startswith(("{", "[")) else None

    def post(self, path, body=None):
        status, text = request(self.base + path.lstrip("/"), "POST", body or {}, {"X-Vorlix-Token": self.token}, timeout=120)
        if status != 200:
            self.failures += 1
        return json.loads(text) if text.startswith(("{", "[")) else None

    def poll(self):
        for path in ("/api/state", "/api/usage", "/api/mem", "/api/bench/status", "/api/clean/status", "/api/disk/status"):
            self.get(path)
        self.post("/api/ping")

    def wait_idle(self, path, seconds=120):
        deadline = time.time() + seconds
        while time.time() < deadline:
            self.poll()
            s = self.get(path) or {}
            if s.get("state") not in ("running",) and not s.get("running"):
                return
            time.sleep(1)


def heavy_operations(api, tweak_ids):
    def tweaks():
        api.post("/api/tweaks", {"enable": tweak_ids})
        api.poll()
        api.post("/api/restore_all")

    def bench():
        api.post("/api/bench/quick")
        api.wait_idle("/api/bench/status")

    def junk():
        api.post("/api/clean/scan")
        api.wait_idle("/api/clean/status")

    def disk():
        api.post("/api/disk/scan", {"drive": "C:"})
        api.wait_idle("/api/disk/status")

    return [lambda: api.post("/api/games/rescan"), lambda: api.post("/api/drivers/rescan"), tweaks, bench, junk, disk]


def svg(samples, path):
    """Three small line charts (memory, handles, threads) over minutes, one SVG."""
    width, height, pad = 640, 150, 40
    series = [("Resident memory, MiB", 1), ("Open handles (file descriptors)", 2), ("Threads", 3)]
    t_max = max(s[0] for s in samples) or 1
    parts = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height * 3}" font-family="sans-serif" font-size="11">',
             f'<rect width="{width}" height="{height * 3}" fill="white"/>']
    for i, (title, col) in enumerate(series):
        top = i * height
        values = [s[col] for s in samples]
        lo, hi = min(values), max(values)
        lo, hi = (lo * 0.9, hi * 1.1) if hi > lo else (lo - 1, hi + 1)
        def xy(t, v):
            return pad + (width - 2 * pad) * t / t_max, top + height - 25 - (height - 45) * (v - lo) / (hi - lo)
        points = " ".join("%.1f,%.1f" % xy(s[0], s[col]) for s in samples)
        parts += [f'<text x="{pad}" y="{top + 14}">{title}: {min(values):.0f} to {max(values):.0f}</text>',
                  f'<line x1="{pad}" y1="{top + height - 25}" x2="{width - pad}" y2="{top + height - 25}" stroke="#888"/>',
                  f'<text x="{width - pad}" y="{top + height - 10}" text-anchor="end">{t_max:.0f} min</text>',
                  f'<text x="{pad}" y="{top + height - 10}">0</text>',
                  f'<polyline fill="none" stroke="#1f6feb" stroke-width="1.5" points="{points}"/>']
    parts.append("</svg>")
    with open(path, "w") as f:
        f.write("\n".join(parts) + "\n")


def flat(samples):
    """After warm-up (the first quarter, at least a minute) the median of the last fifth may not
    be far above the median of the fifth that follows warm-up. Medians, since a quick benchmark
    holds its memory workload for seconds and each job its threads: a leak lifts the level
    between them, a workload only peaks. Returns the broken limits as text."""
    warm = [s for s in samples if s[0] >= max(1.0, samples[-1][0] / 4)]
    if len(warm) < 10:
        return []
    n = max(2, len(warm) // 5)
    def median(rows, col):
        values = sorted(r[col] for r in rows)
        return values[len(values) // 2]
    early, late = warm[:n], warm[-n:]
    limits = [("memory", 1, lambda a: a * 1.2 + 16), ("handles", 2, lambda a: a + 32), ("threads", 3, lambda a: a + 8)]
    return [f"{name} grew from {median(early, col):.0f} to {median(late, col):.0f}"
            for name, col, limit in limits if median(late, col) > limit(median(early, col))]


def main():
    minutes = float(sys.argv[1]) if len(sys.argv) > 1 else float(os.environ.get("SOAK_MINUTES", "30"))
    out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "build", "soak")
    os.makedirs(out, exist_ok=True)
    stub_dir = tempfile.mkdtemp(prefix="vorlix-soak-")
    clear_wine_data()
    proc, base = start_wine({"WINEPATH": win_path(STUBS), "VORLIX_STUB_DIR": win_path(stub_dir)})
    samples, stop = [], threading.Event()
    try:
        pid = program_pid(proc.pid)
        if pid is None:
            raise SystemExit("soak: the program's process was not found")
        api = Api(base)
        state = api.get("/api/state") or {}
        tweak_ids = [t["id"] for t in state.get("tweaks", [])][:4]
        started = time.time()

        def sampler():
            while not stop.is_set():
                try:
                    samples.append(((time.time() - started) / 60, *sample(pid)))
                except OSError:
                    return
                stop.wait(SAMPLE_S)

        threading.Thread(target=sampler, daemon=True).start()
        ops, cycles = heavy_operations(api, tweak_ids), 0
        while time.time() - started < minutes * 60:
            api.poll()
            ops[cycles % len(ops)]()
            cycles += 1
        stop.set()
        quit_wine(proc)
    finally:
        stop.set()
        stop_group(proc)
    with open(os.path.join(out, "samples.csv"), "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["minutes", "rss_mib", "handles", "threads"])
        w.writerows(samples)
    svg(samples, os.path.join(out, "soak.svg"))
    grown = flat(samples)
    print(f"soak: {minutes:g} min, {cycles} cycles, {len(samples)} samples, {api.failures} non-200 replies; "
          f"memory {samples[0][1]:.0f} -> {samples[-1][1]:.0f} MiB, handles {samples[0][2]} -> {samples[-1][2]}, "
          f"threads {samples[0][3]} -> {samples[-1][3]}; plot in {out}/soak.svg")
    if grown or api.failures:
        print("soak: FAILED: " + "; ".join(grown + ([f"{api.failures} replies other than 200"] if api.failures else [])))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
