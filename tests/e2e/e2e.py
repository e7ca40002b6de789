#!/usr/bin/env python3
"""End-to-end tests: the real programs over HTTP on 127.0.0.1.

The README's run command starts the product on the demo PC; `make run-native` starts the
Linux program; the other Windows tests run Vorlix.exe under Wine with "--no-watch". Each
test stops what it started (by process group, and the wineserver of its prefix).
Usage: e2e.py [linux] [run] [wine] [wine_tweaks] [wine_library]   (all when none is given)
"""
import json
import os
import re
import signal
import subprocess
import sys
import time
import urllib.error
import urllib.request

import fixture_pc

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PORT = 47823


def request(url, method="GET", body=None, headers=None, timeout=5):
    data = None if body is None else json.dumps(body).encode()
    req = urllib.request.Request(url, data=data, method=method, headers=headers or {})
    try:
        with urllib.request.urlopen(req, timeout=timeout) as r:
            return r.status, r.read().decode("utf-8", "replace")
    except urllib.error.HTTPError as e:
        return e.code, e.read().decode("utf-8", "replace")


def wait_for(url, seconds):
    deadline = time.time() + seconds
    while time.time() < deadline:
        try:
            return request(url, timeout=2)
        except OSError:
            time.sleep(0.3)
    raise AssertionError(f"no answer from {url} within {seconds} s")


def check(cond, what):
    if not cond:
        raise AssertionError(what)
    print(f"  ok: {what}")


def token_of(index_html):
    m = re.search(r'<meta name="vorlix-token" content="([A-Za-z0-9_-]{32})">\n</head>', index_html)
    check(m is not None, "index.html carries the token meta element before </head>")
    return m.group(1)


def common_checks(base):
    status, body = request(base + "api/version")
    check(status == 200 and json.loads(body) == {"version": "1.8.3"}, "GET /api/version answers 1.8.3")
    status, index = request(base)
    check(status == 200, "GET / serves index.html")
    token = token_of(index)
    status, index2 = request(base + "index.html")
    check(token_of(index2) == token, "GET /index.html carries the same token")
    status, body = request(base + "api/ping", "POST", {})
    check(status == 403 and json.loads(body) == {"error": "forbidden"}, "a POST without the token is refused")
    status, body = request(base + "api/ping", "POST", {}, {"X-Vorlix-Token": token})
    check(status == 200 and json.loads(body) == {"ok": True}, "a ping with the token is accepted")
    status, _ = request(base + "../config.json")
    check(status == 404, "a path outside web/ is not served")
    return token


def stop_group(proc):
    if proc.poll() is None:
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    proc.wait(timeout=10)


def test_linux():
    print("Linux program started by make run-native")
    env = dict(os.environ, DISPLAY="")
    proc = subprocess.Popen(["make", "--no-print-directory", "run-native"], cwd=ROOT, env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        base = f"http://127.0.0.1:{PORT}/"
        wait_for(base + "api/version", 300)
        token = common_checks(base)
        status, _ = request(base + "api/bye", "POST", {"t": token})
        check(status == 200, "goodbye accepted without the header")
        started = time.time()
        while proc.poll() is None and time.time() - started < 10:
            time.sleep(0.2)
        check(proc.poll() == 0, f"the program ended with code 0 after the goodbye ({time.time() - started:.1f} s)")
    finally:
        stop_group(proc)


def wine_env():
    env = dict(os.environ, WINEDEBUG="-all", DISPLAY="",
               # No default browser: the address must not leave the test for a real one.
               WINEDLLOVERRIDES="mscoree,mshtml=;winebrowser.exe=d")
    env.setdefault("WINEPREFIX", os.path.join(ROOT, "build", "windows", "wineprefix"))
    return env


def clear_wine_data():
    """Removes the program's data folder in the prefix, so every test starts as a first run."""
    import glob
    import shutil
    for d in glob.glob(os.path.join(wine_env()["WINEPREFIX"], "drive_c", "users", "*", "AppData", "Roaming", "Vorlix")):
        shutil.rmtree(d, ignore_errors=True)


def start_wine(extra_env=None, exe=None):
    exe = exe or os.path.join(ROOT, "build", "windows", "Vorlix.exe")
    proc = subprocess.Popen(["wine", exe, "--no-watch"], env=dict(wine_env(), **(extra_env or {})), stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, start_new_session=True)
    line = b""
    deadline = time.time() + 120
    while b"\n" not in line and time.time() < deadline:
        chunk = proc.stdout.read1(256)
        if not chunk:
            break
        line += chunk
    text = line.decode("utf-8", "replace")
    m = re.search(r"Сервер работает: (http://127\.0\.0\.1:\d+/)", text)
    if m is None:
        stop_group(proc)
    check(m is not None, f"prints the address ({text.strip()!r})")
    return proc, m.group(1)


def quit_wine(proc):
    proc.stdin.write(b"\r\n")
    proc.stdin.flush()
    proc.stdin.close()
    proc.wait(timeout=30)
    check(proc.returncode == 0, "ends with code 0 on Enter")


def test_wine():
    print("Windows build under Wine with --no-watch")
    clear_wine_data()
    proc, base = start_wine()
    try:
        common_checks(base)
        quit_wine(proc)
    finally:
        stop_group(proc)


def reg(*args):
    """Wine's own reg.exe, so the program's reads and writes are checked independently."""
    return fixture_pc.reg(wine_env(), *args)


def reg_value(key, name):
    code, out = reg("query", key, "/v", name)
    if code != 0:
        return None
    m = re.search(re.escape(name) + r"\s+(REG_\w+)\s+(.*)", out)
    return (m.group(1), m.group(2).strip()) if m else None


GAMEBAR = "HKCU\\Software\\Microsoft\\GameBar"
SYSPROFILE = "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile"
DESKTOP = "HKCU\\Control Panel\\Desktop"


def test_wine_tweaks():
    print("Tweaks applied and rolled back over HTTP, Windows build under Wine")
    clear_wine_data()
    reg("add", DESKTOP, "/v", "MenuShowDelay", "/t", "REG_SZ", "/d", "400", "/f")
    for key, name in ((GAMEBAR, "AutoGameModeEnabled"), (GAMEBAR, "AllowAutoGameMode"), (SYSPROFILE, "NetworkThrottlingIndex")):
        reg("delete", key, "/v", name, "/f")
    proc, base = start_wine()
    try:
        _, index = request(base)
        token = token_of(index)
        hdr = {"X-Vorlix-Token": token}
        status, body = request(base + "api/tweaks", "POST", {"enable": ["game_mode", "net_throttle", "menu_delay"]}, hdr, timeout=60)
        check(json.loads(body) == {"ok": True, "errors": [], "reboot": False, "count": 3}, f"three tweaks applied ({body})")
        state = json.loads(request(base + "api/state", timeout=30)[1])
        by_id = {t["id"]: t for t in state["tweaks"]}
        check(all(by_id[i]["applied"] and by_id[i]["revertible"] for i in ("game_mode", "net_throttle", "menu_delay")),
              "the state shows them applied and revertible")
        check(state["has_backup"] is True, "the journal has changes")
        check(reg_value(GAMEBAR, "AutoGameModeEnabled") == ("REG_DWORD", "0x1"), "game mode written")
        check(reg_value(SYSPROFILE, "NetworkThrottlingIndex") == ("REG_DWORD", "0xffffffff"), "network throttling index is 4294967295")
        check(reg_value(DESKTOP, "MenuShowDelay") == ("REG_SZ", "0"), "menu delay written as a string")

        status, body = request(base + "api/restore_all", "POST", {}, hdr, timeout=60)
        check(json.loads(body) == {"ok": True, "count": 4, "error": ""}, f"roll-back restores four values ({body})")
        check(reg_value(DESKTOP, "MenuShowDelay") == ("REG_SZ", "400"), "a value that existed is back")
        check(reg_value(GAMEBAR, "AutoGameModeEnabled") is None and reg_value(SYSPROFILE, "NetworkThrottlingIndex") is None,
              "values that did not exist are gone again")
        state = json.loads(request(base + "api/state", timeout=30)[1])
        by_id = {t["id"]: t for t in state["tweaks"]}
        check(not by_id["game_mode"]["applied"] and not state["has_backup"], "the state shows nothing applied and no changes")
        quit_wine(proc)
    finally:
        stop_group(proc)


def install_library_fixtures():
    """The fixture PC in the suite's prefix, its drive S: and stub folder in temporary
    folders. Returns the environment additions and an undo function."""
    import tempfile
    env = wine_env()
    pc = fixture_pc.FixturePc(env["WINEPREFIX"], tempfile.mkdtemp(prefix="vorlix-s-"), tempfile.mkdtemp(prefix="vorlix-stub-"))
    pc.install(env)
    return pc.env(), lambda: pc.remove(env)


def wait_state(base, until, seconds=180):
    deadline = time.time() + seconds
    while time.time() < deadline:
        state = json.loads(request(base + "api/state", timeout=60)[1])
        if until(state):
            return state
        time.sleep(0.5)
    raise AssertionError("the state never got there")


def test_wine_library():
    print("Hardware, ratings, estimates and the game library of a fixture PC, Windows build under Wine")
    clear_wine_data()
    env, undo = install_library_fixtures()
    proc = None
    try:
        proc, base = start_wine(env)
        _, index = request(base)
        hdr = {"X-Vorlix-Token": token_of(index)}
        state = wait_state(base, lambda s: s["ready"] and s["games_done"])
        gpu = state["gpu"]
        check(gpu["name"] == "NVIDIA GeForce RTX 3060" and gpu["vram_gb"] == 8.0,
              f"the NVIDIA card is the main adapter with 8 GiB from its class key ({gpu})")
        check(state["scores"] == {"gpu": 100, "cpu": 100, "gpu_known": True, "cpu_known": True}, f"ratings {state['scores']}")
        check(state["pc_score"] == 100 and state["gpu_vendor"] == "nvidia" and state["weak"] is False, "PC score 100, NVIDIA, not weak")
        catalog = state["catalog"]
        check(len(catalog) == 201 and all(r["fps"] is not None for r in catalog), "201 estimates in the catalogue")
        cs2 = next(r for r in catalog if r["name"] == "Counter-Strike 2")
        check(cs2["installed"] is True and cs2["fps"]["1080"] == 240, f"Counter-Strike 2 installed, 240 FPS ({cs2})")

        games = state["games"]
        names = [g["name"] for g in games]
        check(names == sorted(names, key=lambda n: n.lower()), "games sorted by name")
        ids = [g["id"] for g in games]
        check(len(ids) == len(set(ids)), "every id once")
        by_id = {g["id"]: g for g in games}
        for gid in ("steam:730", "steam:570", "steam:0", "rp:fivem", "epic:Sugar"):
            check(gid in by_id, f"{gid} found")
        check(by_id["steam:730"]["launch"] == "-novid +fps_max 0" and by_id["steam:730"]["fps"]["1080"] == 240,
              "Counter-Strike 2 with its launch options and estimate")
        check(any(g["name"] == "Grand Theft Auto V Enhanced" and g["appid"] == 3240220 for g in games), "GTA V Enhanced by alias")
        check(any(g["name"] == "The Witcher 3: Wild Hunt" for g in games), "The Witcher 3 by alias")
        check(all(isinstance(g["size_gb"], (int, float)) for g in games), "every game has a size")

        status, body = request(base + "api/games/rescan", "POST", {}, hdr)
        first = json.loads(body)
        status, body = request(base + "api/games/rescan", "POST", {}, hdr)
        check(first["ok"] is True and json.loads(body)["ok"] is False, "a rescan starts once; a second answers false while it runs")
        wait_state(base, lambda s: s["games_done"])

        status, body = request(base + "img/730/cover")
        check(status == 200 and "730_library_600x900.jpg" in body, "the cached cover is served")
        try:
            urllib.request.build_opener(NoRedirect).open(base + "img/999999/cover", timeout=10)
            redirected = None
        except urllib.error.HTTPError as e:
            redirected = e.code, e.headers.get("Location")
        check(redirected is not None and redirected[0] == 302 and redirected[1].endswith("/apps/999999/library_600x900.jpg"),
              f"a missing cover redirects to the CDN ({redirected})")

        detail = json.loads(request(base + "api/game/steam%3A730")[1])
        exes = [e["path"] for e in detail["exes"]]
        check(len(exes) == 1 and exes[0].lower().endswith("\\game\\bin\\win64\\cs2.exe"), f"the game's executables ({exes})")
        exe = exes[0]
        body = json.loads(request(base + "api/game/preset", "POST", {"exe": exe, "preset": "fps"}, hdr)[1])
        check(body == {"ok": True, "preset": "Максимум FPS"}, f"preset applied ({body})")
        check(reg_value("HKCU\\Software\\Microsoft\\DirectX\\UserGpuPreferences", exe) == ("REG_SZ", "GpuPreference=2;"),
              "the GPU preference is in the registry")
        body = json.loads(request(base + "api/game/preset", "POST", {"exe": exe, "preset": "quiet"}, hdr)[1])
        check(body["preset"] == "Тихо и холодно", "preset changed")
        body = json.loads(request(base + "api/game/reset", "POST", {"exe": exe}, hdr)[1])
        check(body == {"ok": True, "preset": "не настроена"}, "preset reset")

        shown = by_id["steam:730"]["fps"]["1080"]
        body = json.loads(request(base + "api/game_fps", "POST", {"id": "steam:730", "fps": shown * 1.5, "est": shown}, hdr)[1])
        check(body == {"ok": True, "fix": 1.5}, f"the user's own FPS recorded ({body})")
        state = json.loads(request(base + "api/state", timeout=60)[1])
        fixed = next(g for g in state["games"] if g["id"] == "steam:730")["fps"]
        check(fixed.get("fixed") is True and fixed["1080"] == 360, f"the next estimate is the corrected one, marked fixed ({fixed})")

        request(base + "api/restore_all", "POST", {}, hdr, timeout=60)
        quit_wine(proc)
    finally:
        if proc:
            stop_group(proc)
        undo()


class RunCommand:
    """`make run` on a demo PC in `folder`, without a display unless one is given, its output
    read line by line."""

    def __init__(self, folder, display=""):
        import queue
        import threading
        env = dict(os.environ, DISPLAY=display, VORLIX_DEMO_DIR=folder)
        env.pop("WAYLAND_DISPLAY", None)
        self.proc = subprocess.Popen(["make", "--no-print-directory", "run"], cwd=ROOT, env=env, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True)
        self.lines = []
        self.queue = queue.Queue()

        def read():
            for raw in self.proc.stdout:
                self.queue.put(raw.decode("utf-8", "replace").rstrip("\n"))
            self.queue.put(None)

        threading.Thread(target=read, daemon=True).start()

    def wait_line(self, pattern, seconds):
        import queue
        deadline = time.time() + seconds
        while time.time() < deadline:
            try:
                line = self.queue.get(timeout=max(0.1, deadline - time.time()))
            except queue.Empty:
                break
            if line is None:
                break
            self.lines.append(line)
            m = re.search(pattern, line)
            if m:
                return m
        raise AssertionError(f"no line like {pattern!r} within {seconds} s; printed:\n" + "\n".join(self.lines))

    def step_lines(self):
        return [line for line in self.lines if line.startswith("  [")]

    def wait_end(self, seconds=60):
        self.proc.wait(timeout=seconds)
        while (line := self.queue.get(timeout=5)) is not None:
            self.lines.append(line)


def wine_processes(prefix):
    """Ids of the processes that run in `prefix` (the wineserver and every program)."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/environ", "rb") as f:
                if ("WINEPREFIX=" + prefix).encode() in f.read().split(b"\0"):
                    found.append(int(pid))
        except OSError:
            pass
    return found


class Xvfb:
    """A virtual desktop of its own on the first free display number."""

    def __init__(self):
        n = next(n for n in range(90, 400) if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"))
        self.display = f":{n}"
        self.proc = subprocess.Popen(["Xvfb", self.display, "-screen", "0", "1400x900x24", "-nolisten", "tcp"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        deadline = time.time() + 20
        while not os.path.exists(f"/tmp/.X11-unix/X{n}"):
            if time.time() > deadline or self.proc.poll() is not None:
                self.stop()
                raise AssertionError(f"Xvfb {self.display} did not start")
            time.sleep(0.1)

    def stop(self):
        stop_group(self.proc)


def cmdline(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return [a.decode("utf-8", "replace") for a in f.read().split(b"\0") if a]
    except OSError:
        return []


def test_run():
    print("The product on the demo PC, started by the README's run command without a display")
    import shutil
    folder = os.path.join(ROOT, "build", "e2e", "demo-pc")
    prefix = os.path.join(folder, "wineprefix")
    wine = fixture_pc.wine_env(prefix, DISPLAY="")

    def clean():
        if os.path.isdir(prefix):
            subprocess.run(["wineserver", "-k"], env=wine, stderr=subprocess.DEVNULL)
        shutil.rmtree(folder, ignore_errors=True)

    clean()
    run = desktop = None
    try:
        run = RunCommand(folder)
        m = run.wait_line(r"^Open in a browser: (http://127\.0\.0\.1:\d+/)", 900)
        base = m.group(1)
        steps = run.step_lines()
        check(len(steps) >= 5 and all(re.fullmatch(r"  \[ *\d+ s\] .+ \.\.\. done in \d+ s", s) for s in steps),
              f"the first run says what it does, one line per step with its time ({len(steps)} steps)")
        check(any("Wine prefix" in s for s in steps) and any("putting the demo PC" in s for s in steps),
              "the first run creates and seeds the prefix")
        run.wait_line(r"^To stop: Enter or Ctrl\+C\.$", 10)
        check(any(line.startswith("Откройте в браузере: " + base) for line in run.lines) and "Остановить: Enter или Ctrl+C." in run.lines,
              "the address and how to stop, in Russian and English")
        common_checks(base)
        state = wait_state(base, lambda s: s["ready"] and s["games_done"])
        with open(os.path.join(fixture_pc.FIXTURES, "hardware", "a", "hardware.json"), encoding="utf-8") as f:
            check(state["hw"] == json.load(f), "the demo PC's hardware: Ryzen 5 5600X, 16 GB, two disks")
        check(state["gpu"]["name"] == "NVIDIA GeForce RTX 3060" and state["pc_score"] == 100, f"its RTX 3060 ({state['gpu']})")
        ids = {g["id"] for g in state["games"]}
        check({"steam:730", "steam:570", "steam:1245620", "epic:Sugar", "gog:1423049311", "xbox:Microsoft.SunriseBaseGame",
               "rp:fivem"} <= ids, f"its games of every launcher and of both Steam drives ({len(ids)} games)")
        hdr = {"X-Vorlix-Token": token_of(request(base)[1])}
        body = json.loads(request(base + "api/tweaks", "POST", {"enable": ["menu_delay"]}, hdr, timeout=60)[1])
        check(body["ok"] and body["count"] == 1, "a tweak applied")
        check(wine_processes(prefix) != [], "the program runs in the demo PC's own prefix")

        os.killpg(run.proc.pid, signal.SIGINT)
        run.wait_end()
        check("Vorlix stopped." in run.lines[-1], f"Ctrl+C stops it ({run.lines[-1]!r})")
        check(wine_processes(prefix) == [], "nothing of the demo PC runs any more")

        print("  second run on the kept demo PC")
        run = RunCommand(folder)
        base = run.wait_line(r"^Open in a browser: (http://127\.0\.0\.1:\d+/)", 300).group(1)
        check(not any("Wine prefix" in s or "putting the demo PC" in s for s in run.step_lines()), "the prefix is kept")
        state = json.loads(request(base + "api/state", timeout=60)[1])
        tweak = next(t for t in state["tweaks"] if t["id"] == "menu_delay")
        check(tweak["applied"] and state["has_backup"], "the tweak of the first run is still applied and journalled")
        hdr = {"X-Vorlix-Token": token_of(request(base)[1])}
        body = json.loads(request(base + "api/restore_all", "POST", {}, hdr, timeout=60)[1])
        state = json.loads(request(base + "api/state", timeout=60)[1])
        check(body["ok"] and not state["has_backup"] and not next(t for t in state["tweaks"] if t["id"] == "menu_delay")["applied"],
              "and rolls back")
        run.proc.stdin.write(b"\n")
        run.proc.stdin.flush()
        run.wait_end()
        check(run.proc.returncode == 0 and "Vorlix stopped." in run.lines[-1], "Enter stops it, status 0")
        check(wine_processes(prefix) == [], "nothing of the demo PC runs any more")

        print("  third run, on a desktop")
        desktop = Xvfb()
        run = RunCommand(folder, desktop.display)
        base = run.wait_line(r"^The Vorlix window opens in Chromium: (http://127\.0\.0\.1:\d+/)", 300).group(1)
        check(any(line.startswith("Окно Vorlix открывается в Chromium: " + base) for line in run.lines),
              "it says so in Russian and English")
        with open(os.path.join(folder, "window.pid"), encoding="utf-8") as f:
            window = int(f.read())
        args = cmdline(window)
        profile = next((a.split("=", 1)[1] for a in args if a.startswith("--user-data-dir=")), "")
        check("--app=" + base in args and "--window-size=1320,860" in args,
              "Vorlix.exe started Chromium in app mode with the launcher's arguments")
        deadline = time.time() + 60
        while not os.path.isfile(os.path.join(profile, "Local State")) and time.time() < deadline:
            time.sleep(0.5)
        check(os.path.realpath(profile).startswith(os.path.join(prefix, "drive_c", "users")) and profile.endswith("/Vorlix/window")
              and os.path.isfile(os.path.join(profile, "Local State")),
              f"its profile is the program's window folder in the prefix ({profile})")
        xdotool = dict(os.environ, DISPLAY=desktop.display)
        deadline = time.time() + 60
        found = ""
        while not found and time.time() < deadline:
            found = subprocess.run(["xdotool", "search", "--name", " — Vorlix$"], env=xdotool, capture_output=True,
                                   text=True).stdout.split()
            time.sleep(0.3)
        title = subprocess.run(["xdotool", "getwindowname", found[0]], env=xdotool, capture_output=True,
                               text=True).stdout.strip() if found else ""
        check(title == "Главная — Vorlix", f"the window shows the home screen ({title!r})")
        # Ctrl+W as a user closes the window: the page says goodbye, the program ends 5 s later.
        closed = time.time()
        subprocess.run(["xdotool", "windowfocus", "--sync", found[0], "key", "ctrl+w"], env=xdotool, check=True)
        run.wait_end(60)
        check(run.proc.returncode == 0 and "Vorlix has ended (status 0)." in run.lines[-1] and time.time() - closed < 20,
              f"closing the window ends the program ({time.time() - closed:.1f} s)")
        check(wine_processes(prefix) == [] and not cmdline(window), "nothing of the demo PC runs any more")
    finally:
        if run and run.proc.poll() is None:
            stop_group(run.proc)
        if desktop:
            desktop.stop()
        clean()


def serve_fixture_pc():
    """For the browser test: the fixture PC's program under Wine, its address on a line
    "URL <address>"; it runs until standard input ends, then everything is undone."""
    clear_wine_data()
    env, undo = install_library_fixtures()
    proc = None
    try:
        proc, base = start_wine(env)
        print("URL " + base, flush=True)
        sys.stdin.read()
        quit_wine(proc)
    finally:
        if proc:
            stop_group(proc)
        undo()


class NoRedirect(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *args, **kwargs):
        return None


def exe_resources(exe):
    """The bytes of the executable's resource section, through mingw's objdump."""
    out = subprocess.run(["x86_64-w64-mingw32-objdump", "-s", "-j", ".rsrc", exe], capture_output=True, text=True,
                         check=True).stdout
    data = bytearray()
    for line in out.splitlines():
        m = re.match(r"^ [0-9a-f]+ ((?:[0-9a-f]{2,8} ?){1,4})", line)
        if m:
            data += bytes.fromhex(m.group(1).replace(" ", ""))
    return bytes(data)


def update_while_running(env, setup, installed, built):
    """The updater's silent install while the installed program runs, with a copy of the
    program running from another folder beside it (a portable one): only the installed one
    is closed, replaced and started again; the other copy keeps running."""
    import filecmp
    import shutil
    import tempfile
    exe = os.path.join(installed, "Vorlix.exe")
    portable = tempfile.mkdtemp(prefix="vorlix-portable-")
    running = other = None
    try:
        for name in ("Vorlix.exe", "config.json"):
            shutil.copy(os.path.join(ROOT, "build", "windows", name), portable)
        shutil.copytree(os.path.join(ROOT, "build", "windows", "web"), os.path.join(portable, "web"))
        # Bytes past the end of the image: the old file, told apart from the one the installer writes.
        with open(exe, "ab") as f:
            f.write(b"old build")
        running, _ = start_wine(exe=exe)
        other, other_base = start_wine(exe=os.path.join(portable, "Vorlix.exe"))
        # Its output not captured: the program it starts again would hold the pipe open.
        r = subprocess.run(["wine", setup, "/SILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/CLOSEAPPLICATIONS"], env=env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=180)
        check(r.returncode == 0, f"the update installed over the running program (exit {r.returncode})")
        try:
            running.wait(timeout=30)
        except subprocess.TimeoutExpired:
            pass
        check(running.poll() is not None, "the installed program was closed")
        check(filecmp.cmp(exe, built, shallow=False), "and its file replaced by the new one")
        try:
            status, body = request(other_base + "api/version")
        except OSError as e:
            status, body = None, str(e)
        check(status == 200 and json.loads(body) == {"version": "1.8.3"},
              f"the copy running from another folder still runs ({status} {body[:80]!r})")
        quit_wine(other)
        # The installer starts the new program again; it takes the usual port its predecessor left.
        base = f"http://127.0.0.1:{PORT}/"
        status, index = wait_for(base, 120)
        check(status == 200 and installed_programs(env["WINEPREFIX"], installed), "the installer started the new program again")
        status, _ = request(base + "api/bye", "POST", {"t": token_of(index)})
        check(status == 200, "which says goodbye")
        deadline = time.time() + 30
        while installed_programs(env["WINEPREFIX"], installed) and time.time() < deadline:
            time.sleep(0.3)
        check(not installed_programs(env["WINEPREFIX"], installed), "and ends")
    finally:
        for proc in (running, other):
            if proc:
                stop_group(proc)
        for pid in installed_programs(env["WINEPREFIX"], installed):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        shutil.rmtree(portable, ignore_errors=True)


def installed_programs(prefix, installed):
    """Ids of the prefix's processes that run the installed Vorlix.exe (Wine shows its
    Windows path as the first argument)."""
    exe = "c:\\" + os.path.relpath(os.path.join(installed, "vorlix.exe"), os.path.join(prefix, "drive_c")).lower().replace("/", "\\")
    return [pid for pid in wine_processes(prefix) if cmdline(pid)[:1] and cmdline(pid)[0].lower() == exe]


def test_install():
    print("The installer under Wine: silent install with the updater's arguments, the installed program, an update while it"
          " runs beside a copy elsewhere, the uninstaller")
    built = os.path.join(ROOT, "build", "windows", "Vorlix.exe")
    rsrc = exe_resources(built)
    check(b"asInvoker" in rsrc and b"PerMonitorV2" in rsrc and b"longPathAware" in rsrc and b"UTF-8" in rsrc,
          "the application manifest is linked in (asInvoker, per-monitor DPI, long paths, UTF-8)")
    check("1.8.3".encode("utf-16-le") in rsrc and "Vorlix".encode("utf-16-le") in rsrc,
          "the version resource says Vorlix 1.8.3")
    subprocess.run([os.path.join(ROOT, "scripts", "release.sh"), "--no-build"], check=True, stdout=subprocess.DEVNULL)
    release = os.path.join(ROOT, "build", "release")
    setup = os.path.join(release, "VorlixSetup-1.8.3.exe")
    with open(os.path.join(release, "manifest.json"), encoding="utf-8") as f:
        manifest = json.load(f)
    import hashlib
    with open(setup, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    check(manifest["version"] == "1.8.3" and manifest["sha256"] == digest and manifest["size"] == os.path.getsize(setup),
          "the update manifest names the installer's version, SHA-256 and size")

    env = wine_env()
    prefix = env["WINEPREFIX"]
    users = [u for u in os.listdir(os.path.join(prefix, "drive_c", "users")) if u != "Public"]
    home = os.path.join(prefix, "drive_c", "users", users[0])
    installed = os.path.join(home, "AppData", "Local", "Programs", "Vorlix")
    data = os.path.join(home, "AppData", "Roaming", "Vorlix")
    r = subprocess.run(["wine", setup, "/SILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/CLOSEAPPLICATIONS"], env=env,
                       capture_output=True, timeout=180)
    check(r.returncode == 0, f"the installer ran silently with the updater's arguments (exit {r.returncode})")
    for name in ("Vorlix.exe", "config.json", os.path.join("web", "index.html"), "Uninstall.exe"):
        check(os.path.exists(os.path.join(installed, name)), f"installed: {name}")
    code, out = reg("query", "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vorlix", "/v", "InstallLocation")
    check(code == 0 and "Programs\\Vorlix" in out, "the uninstall entry names the install folder")

    # A local update source, so GET /api/update answers with "can_install".
    import http.server
    import shutil
    import tempfile
    import threading

    class Manifest(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            body = json.dumps(manifest).encode()
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    source = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Manifest)
    threading.Thread(target=source.serve_forever, daemon=True).start()

    def point_at_source(folder):
        path = os.path.join(folder, "config.json")
        with open(path, encoding="utf-8") as f:
            config = json.load(f)
        config["update_manifest"] = f"http://127.0.0.1:{source.server_address[1]}/manifest.json"
        with open(path, "w", encoding="utf-8") as f:
            json.dump(config, f)

    def can_install(folder):
        point_at_source(folder)
        proc, base = start_wine(exe=os.path.join(folder, "Vorlix.exe"))
        try:
            status, body = request(base + "api/version")
            check(status == 200 and json.loads(body) == {"version": "1.8.3"}, f"the program in {os.path.basename(folder)} answers")
            reply = json.loads(request(base + "api/update?force", timeout=30)[1])
            quit_wine(proc)
            return reply.get("can_install")
        finally:
            stop_group(proc)

    try:
        check(can_install(installed) is True, "GET /api/update says the installed program can be replaced (can_install true)")
        check(os.path.isdir(data), "the installed program made its data folder")
        # The build folder's program beside the same update source, without the installer's files.
        loose = tempfile.mkdtemp(prefix="vorlix-build-copy-")
        try:
            for name in ("Vorlix.exe", "config.json"):
                shutil.copy(os.path.join(ROOT, "build", "windows", name), loose)
            shutil.copytree(os.path.join(ROOT, "build", "windows", "web"), os.path.join(loose, "web"))
            check(can_install(loose) is False, "and the build folder's program cannot (can_install false)")
        finally:
            shutil.rmtree(loose, ignore_errors=True)
    finally:
        source.shutdown()

    update_while_running(env, setup, installed, built)

    # The uninstaller copies itself away and works from there: wait for its result.
    subprocess.run(["wine", os.path.join(installed, "Uninstall.exe"), "/S"], env=env, capture_output=True, timeout=120)
    # Its result is the folder and the entry gone; waiting for the whole prefix to go idle
    # instead (wineserver -w) takes minutes on a loaded machine.
    entry = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vorlix"
    deadline = time.time() + 180
    while (os.path.exists(installed) or reg("query", entry)[0] == 0) and time.time() < deadline:
        time.sleep(0.5)
    check(not os.path.exists(installed), "the uninstaller removed the program's folder")
    code, _ = reg("query", entry)
    check(code != 0, "and its uninstall entry")
    check(os.path.isdir(data), "the user's data folder is kept")


def main():
    if sys.argv[1:] == ["serve_fixture_pc"]:
        serve_fixture_pc()
        return
    tests = {"linux": test_linux, "run": test_run, "wine": test_wine, "wine_tweaks": test_wine_tweaks,
             "wine_library": test_wine_library, "install": test_install}
    for name in sys.argv[1:] or tests:
        started = time.monotonic()
        tests[name]()
        print(f"  ({name}: {time.monotonic() - started:.1f} s)")
    print("e2e: all green")


if __name__ == "__main__":
    main()
