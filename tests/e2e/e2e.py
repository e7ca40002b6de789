#!/usr/bin/env python3
"""End-to-end tests: the real programs over HTTP on 127.0.0.1.

The Linux program is started by the README's run command; the Windows build runs under
Wine with "--no-watch". Each test stops what it started (by process group).
Usage: e2e.py [linux] [wine]   (both when no argument is given)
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
    print("Linux program started by the README's run command")
    env = dict(os.environ, DISPLAY="")
    proc = subprocess.Popen(["make", "--no-print-directory", "run"], cwd=ROOT, env=env,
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


def start_wine():
    exe = os.path.join(ROOT, "build", "windows", "Vorlix.exe")
    proc = subprocess.Popen(["wine", exe, "--no-watch"], env=wine_env(), stdin=subprocess.PIPE,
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
    r = subprocess.run(["wine", "reg", *args], env=wine_env(), capture_output=True, timeout=60)
    return r.returncode, r.stdout.decode("utf-8", "replace")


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


def main():
    which = sys.argv[1:] or ["linux", "wine", "wine_tweaks"]
    for name in which:
        {"linux": test_linux, "wine": test_wine, "wine_tweaks": test_wine_tweaks}[name]()
    print("e2e: all green")


if __name__ == "__main__":
    main()
