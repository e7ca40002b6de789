#!/usr/bin/env python3
"""Abrupt ends never lose an original: the Windows build under Wine is killed at random
moments while it applies every tweak, with slow stub tools; after each kill it is started
again and "Вернуть всё" (POST /api/restore_all) must bring every value back.

The originals are read through Wine's own reg.exe (one batch of `reg query` calls) and the
power scheme, hibernation and boot setting through the stub tools' state. A trial that
kills before the batch has changed anything counts as well: its restore must change nothing.
Usage: journal_kill.py [trials] [seed]
"""
import json
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
from concurrent.futures import ThreadPoolExecutor
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e import ROOT, check, request, start_wine, stop_group, quit_wine, token_of, wine_env, clear_wine_data  # noqa: E402
from fixture_pc import win_path  # noqa: E402

STUBS = os.path.join(ROOT, "build", "windows", "tests", "win", "stubs")
OWN_SCHEME = "1f2e3d4c-5b6a-4978-8695-a4b3c2d1e0f9"
COPY = "5b0c7d1e-2f3a-4b5c-8d9e-0a1b2c3d4e5f"
SLOW_MS = 150
LONG = {"HKCU": "HKEY_CURRENT_USER", "HKLM": "HKEY_LOCAL_MACHINE"}


def stub_rules(slow):
    s = {"sleep_ms": slow}
    return {
        "powercfg": [
            dict(s, match="/getactivescheme", stdout="Power Scheme GUID: {active}  (Current)\r\n"),
            dict(s, match="-duplicatescheme ", store="duplicated", stdout=f"Power Scheme GUID: {COPY}  (Ultimate Performance)\r\n"),
            dict(s, match="/setactive ", store="active"),
            dict(s, match="/delete ", when_is="active", stderr="The active scheme cannot be deleted.\r\n", exit=1),
            dict(s, match="/delete ", store="deleted"),
            dict(s, match="-h ", store="hibernate"),
        ],
        "bcdedit": [
            dict(s, match="/set disabledynamictick ", store="dyntick"),
            dict(s, match="/deletevalue disabledynamictick", store="dyntick"),
        ],
    }


class Rig:
    def __init__(self):
        self.stub_dir = tempfile.mkdtemp(prefix="vorlix-kill-")
        self.env = {"WINEPATH": win_path(STUBS), "VORLIX_STUB_DIR": win_path(self.stub_dir)}
        users = os.path.join(wine_env()["WINEPREFIX"], "drive_c", "users")
        self.journal = None
        for user in os.listdir(users):
            candidate = os.path.join(users, user, "AppData", "Roaming", "Vorlix", "backup.json")
            if os.path.isdir(os.path.join(users, user, "AppData", "Roaming")):
                self.journal = candidate

    def reset_stubs(self, slow):
        for tool, rules in stub_rules(slow).items():
            with open(os.path.join(self.stub_dir, tool + ".json"), "w") as f:
                json.dump(rules, f)
        with open(os.path.join(self.stub_dir, "state.json"), "w") as f:
            json.dump({"active": OWN_SCHEME, "hibernate": "on", "dyntick": ""}, f)
        for name in ("calls.jsonl",):
            path = os.path.join(self.stub_dir, name)
            if os.path.exists(path):
                os.remove(path)

    def state(self):
        with open(os.path.join(self.stub_dir, "state.json")) as f:
            return json.load(f)

    def wine(self, *args, timeout=120):
        return subprocess.run(["wine", *args], env=wine_env(), capture_output=True, timeout=timeout)

    def start(self):
        return start_wine(self.env)


def kill_all_started(rig):
    """SIGKILL to every process of this run: the program and whatever it started, found by
    the stub folder in their environment. On Windows the program's job object ends its
    children with it; Wine does not always manage that for a parent that is killed."""
    marker = ("VORLIX_STUB_DIR=" + rig.env["VORLIX_STUB_DIR"]).encode()
    deadline = time.time() + 5
    while time.time() < deadline:
        found = False
        for pid in os.listdir("/proc"):
            if not pid.isdigit():
                continue
            try:
                with open(f"/proc/{pid}/environ", "rb") as f:
                    if marker in f.read().split(b"\0"):
                        found = True
                        os.kill(int(pid), signal.SIGKILL)
            except (OSError, ProcessLookupError):
                pass
        if not found:
            return
        time.sleep(0.05)


def post(base, token, path, body, timeout=120):
    status, text = request(base + path, "POST", body, {"X-Vorlix-Token": token}, timeout=timeout)
    return status, json.loads(text) if text else None


def values_of_catalogue(rig, ids):
    """Applies every tweak once, without a kill, and reads the values from the journal."""
    clear_wine_data()
    rig.reset_stubs(0)
    proc, base = rig.start()
    try:
        token = token_of(request(base)[1])
        _, reply = post(base, token, "api/tweaks", {"enable": ids})
        check(reply["ok"], f"every tweak applies without a kill ({reply['count']} done)")
        with open(rig.journal, encoding="utf-8") as f:
            rig.own_values = f.read()
        values = [(e["hive"], e["path"], e["name"]) for e in json.loads(rig.own_values)["reg"].values()]
        _, reply = post(base, token, "api/restore_all", {})
        check(reply["ok"], "and the full restore undoes them")
        quit_wine(proc)
    finally:
        stop_group(proc)
    return values


# Where the catalogue's keys live; listed before the first batch so that the keys the run
# creates can be deleted again at the end (the program leaves the keys it created, by design).
KEY_ROOTS = ["HKCU\\Software", "HKCU\\System", "HKCU\\Control Panel", "HKLM\\SOFTWARE\\Policies",
             "HKLM\\SYSTEM\\CurrentControlSet", "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia"]


def existing_keys(rig):
    names = {v: k for k, v in LONG.items()}
    found = set()
    for root in KEY_ROOTS:
        r = rig.wine("reg", "query", root, "/s")
        if r.returncode == 0:
            found.add(root.lower())
        out = r.stdout.decode("utf-8", "replace")
        for line in out.splitlines():
            if line.startswith("HKEY_"):
                top, _, rest = line.partition("\\")
                found.add((names.get(top, top) + "\\" + rest).lower())
    return found


def missing_roots(existing, values):
    """The outermost key above or at each value's key that did not exist before the run: one
    whose parent was listed (so the listing would have shown it) and it was not."""
    roots = set()
    for h, p in sorted({(h, p) for h, p, _ in values}):
        parts = p.split("\\")
        for depth in range(2, len(parts) + 1):
            key = h + "\\" + "\\".join(parts[:depth])
            parent = key.rsplit("\\", 1)[0]
            if key.lower() not in existing:
                if parent.lower() in existing:
                    roots.add(key)
                break
    return sorted(roots)


def put_back_prefix_values(rig):
    """The prefix's own values, as the first batch journalled them, put back by the program."""
    clear_wine_data()
    os.makedirs(os.path.dirname(rig.journal), exist_ok=True)
    with open(rig.journal, "w", encoding="utf-8") as f:
        f.write(rig.own_values)
    rig.reset_stubs(0)
    proc, base = rig.start()
    try:
        _, reply = post(base, token_of(request(base)[1]), "api/restore_all", {})
        check(reply["ok"], "the prefix's own values are put back")
        quit_wine(proc)
    finally:
        stop_group(proc)


def reg_file_text(values):
    """Originals of several types, and missing ones, for every value of the catalogue."""
    def utf16_hex(text, terminators=1):
        data = (text + "\0" * terminators).encode("utf-16-le")
        return ",".join(f"{b:02x}" for b in data)

    lines = ["Windows Registry Editor Version 5.00", ""]
    by_key = {}
    for i, (hive, path, name) in enumerate(values):
        shape = i % 7
        if shape == 0:
            data = "-"
        elif shape == 1:
            data = f"dword:{i + 3:08x}"
        elif shape == 2:
            data = f'"orig {i}"'
        elif shape == 3:
            data = "hex(2):" + utf16_hex(f"%SystemRoot%\\orig{i}")
        elif shape == 4:
            data = f"hex:{i:02x},00,ff"
        elif shape == 5:
            data = "hex(7):" + utf16_hex(f"a{i}\0b{i}", 2)
        else:
            data = f"hex(b):{i:02x},00,00,00,01,00,00,00"
        by_key.setdefault(f"{LONG[hive]}\\{path}", []).append(f'"{name}"={data}')
    for key, rows in by_key.items():
        lines.append(f"[{key}]")
        lines.extend(rows)
        lines.append("")
    return "\r\n".join(lines) + "\r\n"


def read_values(rig, values):
    """{(hive, path, name): reg.exe's line for it, or None}. Keys that share a parent three
    levels down are listed together (`reg query <parent> /s`), a few queries at a time; a
    query that fails is asked again, since a missing key also fails."""
    keys = sorted({(h, p) for h, p, _ in values})
    groups = {}
    for h, p in keys:
        groups.setdefault((h, "\\".join(p.split("\\")[:3])), []).append(p)
    long_names = {v: k for k, v in LONG.items()}

    def query(group):
        (hive, parent), members = group
        args = ["reg", "query", f"{hive}\\{parent}"] + (["/s"] if members != [parent] else [])
        for _ in range(3):
            r = rig.wine(*args)
            if r.returncode == 0:
                break
        listed = {}
        current = (hive, parent)
        for line in r.stdout.decode("utf-8", "replace").splitlines():
            if line.startswith("HKEY_"):
                root, _, rest = line.partition("\\")
                current = (long_names.get(root, root), rest)
            elif line.startswith("    "):
                parts = line[4:].split("    ")
                listed[(current[0], current[1].lower(), parts[0])] = "    ".join(parts[1:])
        return listed

    found = {}
    with ThreadPoolExecutor(max_workers=8) as pool:
        for listed in pool.map(query, groups.items()):
            found.update(listed)
    return {(h, p, n): found.get((h, p.lower(), n)) for h, p, n in values}


def main():
    trials = int(sys.argv[1]) if len(sys.argv) > 1 else 20
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else int(time.time())
    rnd = random.Random(seed)
    print(f"Kills during a batch of every tweak, Windows build under Wine ({trials} trials, seed {seed})")
    rig = Rig()
    try:
        proc, base = rig.start()
        state = json.loads(request(base + "api/state", timeout=60)[1])
        ids = [t["id"] for t in state["tweaks"]]
        quit_wine(proc)
        existing = existing_keys(rig)
        values = values_of_catalogue(rig, ids)
        check(len(values) > 40, f"the catalogue's {len(values)} registry values, read from the journal")
        rig.created = missing_roots(existing, values)

        seed_file = os.path.join(rig.stub_dir, "originals.reg")
        with open(seed_file, "w", encoding="utf-16") as f:
            f.write(reg_file_text(values))
        rig.wine("reg", "import", win_path(seed_file))
        originals = read_values(rig, values)
        check(sum(v is None for v in originals.values()) == len([i for i in range(len(values)) if i % 7 == 0]),
              "the originals are in place, some of them missing")

        lost_trials = 0
        stray_copies = 0
        timings = []
        for trial in range(trials):
            clear_wine_data()
            rig.reset_stubs(SLOW_MS)
            proc, base = rig.start()
            token = token_of(request(base)[1])
            delay = rnd.uniform(0, 2.0)
            def apply_all():
                try:
                    request(base + "api/tweaks", "POST", {"enable": ids}, {"X-Vorlix-Token": token}, timeout=60)
                except OSError:
                    pass  # killed before it answered

            batch = threading.Thread(target=apply_all, daemon=True)
            started = time.time()
            try:
                batch.start()
                time.sleep(delay)
            finally:
                stop_group(proc)  # SIGKILL: nothing runs to its end
                kill_all_started(rig)
            batch.join(timeout=10)
            timings.append(time.time() - started)

            proc, base = rig.start()
            try:
                token = token_of(request(base)[1])
                _, reply = post(base, token, "api/restore_all", {})
                quit_wine(proc)
            finally:
                stop_group(proc)
            t_restore = time.time()
            now = read_values(rig, values)
            t_query = time.time()
            if now != originals:
                now = read_values(rig, values)  # once more, before a difference counts
            st = rig.state()
            lost = [f"{h}\\{p}\\{n}: {now[(h, p, n)]!r} instead of {originals[(h, p, n)]!r}" for h, p, n in values
                    if now[(h, p, n)] != originals[(h, p, n)]]
            if st.get("active") != OWN_SCHEME:
                lost.append(f"power scheme {st.get('active')} instead of {OWN_SCHEME}")
            if st.get("hibernate", "on") != "on":
                lost.append("hibernation left off")
            if st.get("dyntick", "") != "":
                lost.append("dynamic tick left disabled")
            if st.get("duplicated") and st.get("deleted") != COPY:
                stray_copies += 1
            ok = not lost and reply is not None and reply.get("ok") is True
            print(f"  trial {trial + 1:2d} ({t_restore - started:.1f} s + check {t_query - t_restore:.1f} s): killed after {delay:.2f} s, restore {reply}, "
                  + ("every original back" if ok else "LOST: " + "; ".join(lost)))
            if lost:
                lost_trials += 1
                rig.wine("reg", "import", win_path(seed_file))
        check(lost_trials == 0, f"{trials} kills, {lost_trials} trials lost an original")
        print(f"  ({stray_copies} trials left the ultimate scheme's copy behind, killed between copying and journalling it)")
    finally:
        if getattr(rig, "own_values", None):
            put_back_prefix_values(rig)
        for key in getattr(rig, "created", []):
            rig.wine("reg", "delete", key, "/f")
        clear_wine_data()
        shutil.rmtree(rig.stub_dir, ignore_errors=True)


if __name__ == "__main__":
    main()
