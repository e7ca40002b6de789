#!/usr/bin/env python3
"""Whether GET /api/state answers the same bytes from two Windows builds on the fixture PC
of the end-to-end tests (its hardware through the stub PowerShell, its Steam library on a
second drive, the other launchers' games), for changes that must not change what the
front-end receives.

    state_same.py OLD_DIR NEW_DIR     each folder holds a Vorlix.exe
    state_same.sh [REV]               builds REV (default: the last commit) and compares it
                                      with build/windows

Exits 0 when the bytes are the same, 1 with the first differing keys otherwise.
"""
import json
import os
import re
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import e2e  # noqa: E402  (the fixture PC and the program's start and stop)


def state_of(folder):
    e2e.clear_wine_data()
    env, undo = e2e.install_library_fixtures()
    proc = None
    try:
        proc = subprocess.Popen(["wine", os.path.join(folder, "Vorlix.exe"), "--no-watch"], env=dict(e2e.wine_env(), **env),
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, start_new_session=True)
        line = proc.stdout.readline().decode("utf-8", "replace")
        m = re.search(r"(http://127\.0\.0\.1:\d+/)", line)
        if not m:
            raise AssertionError(f"{folder}: no address printed ({line!r})")
        base = m.group(1)
        deadline = time.time() + 180
        while True:
            status, body = e2e.request(base + "api/state", timeout=60)
            state = json.loads(body)
            if state["ready"] and state["games_done"]:
                return body
            if time.time() > deadline:
                raise AssertionError(f"{folder}: the loaders never finished")
            time.sleep(0.5)
    finally:
        if proc:
            e2e.stop_group(proc)
        undo()


def main():
    old_dir, new_dir = sys.argv[1:3]
    old, new = state_of(old_dir), state_of(new_dir)
    if old == new:
        print(f"state_same: the same {len(new)} bytes")
        return 0
    a, b = json.loads(old), json.loads(new)
    for key in sorted(set(a) | set(b)):
        if a.get(key) != b.get(key):
            print(f"state_same: \"{key}\" differs:\n  old {json.dumps(a.get(key), ensure_ascii=False)[:600]}\n"
                  f"  new {json.dumps(b.get(key), ensure_ascii=False)[:600]}")
    if list(a) != list(b):
        print(f"state_same: key order differs:\n  old {list(a)}\n  new {list(b)}")
    if a == b:
        print("state_same: same values, different bytes (key order or number form inside)")
    return 1


if __name__ == "__main__":
    sys.exit(main())
