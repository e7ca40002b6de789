#!/usr/bin/env python3
"""End-to-end test of sign-in: Vorlix.exe under Wine, its config.json pointed at the local
stand-in of the backend service (backend/dev/stack.mjs, which checks every header, query and
body it receives). The Wine prefix's web browser is a stub that records the address it is
given, so the Discord sign-in's authorize address is followed here as a browser would.

Checks: e-mail sign-in (a wrong password, then the right one), a refresh of a session that is
about to run out, sign-out, the Discord sign-in through GET /auth/callback with a code (and
once more with the same address, which fails), the service's error description on the page,
and the session read back from session.bin after a restart.
Usage: auth.py          the test
       auth.py serve    for the browser test: the stand-in and a program on it; prints the lines
                        "URL <program>", "BACKEND <stand-in>", "STUBS <folder of calls.jsonl>";
                        runs until standard input ends.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
import fixture_pc  # noqa: E402
from e2e import ROOT, check, request, start_wine, stop_group, wine_env  # noqa: E402

BUILD = os.path.join(ROOT, "build", "windows")
BROWSER = os.path.join(BUILD, "tests", "win", "stubs", "takeown.exe")
HTTP_OPEN = r"HKLM\Software\Classes\http\shell\open\command"
USER = ("pat@example.org", "password-1")


class Stack:
    """The stand-in with its database, started for one test and stopped after."""

    def __init__(self, *flags):
        self.folder = tempfile.mkdtemp(prefix="vorlix-auth-e2e-")
        ready = os.path.join(self.folder, "ready.json")
        self.proc = subprocess.Popen(["node", os.path.join(ROOT, "backend", "dev", "stack.mjs"), "--ready-file", ready,
                                      *flags], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     start_new_session=True)
        deadline = time.time() + 60
        while not os.path.exists(ready) and time.time() < deadline and self.proc.poll() is None:
            time.sleep(0.2)
        check(os.path.exists(ready), "the backend's stand-in started")
        with open(ready, encoding="utf-8") as f:
            info = json.load(f)
        self.url, self.anon_key = info["url"], info["anon_key"]

    def control(self, method, path, body=None):
        status, text = request(self.url + path, method, body, {"Content-Type": "application/json"}, timeout=10)
        check(status == 200, f"{method} {path} of the stand-in answers 200")
        return json.loads(text) if text else None

    def calls(self, path):
        """What the program sent to `path` (the assistant function's own calls left out)."""
        return [e for e in self.control("GET", "/__log") or []
                if e["path"] == path and e["headers"].get("x-client-info") != "vorlix-ai-chat"]

    def stop(self):
        stop_group(self.proc)
        shutil.rmtree(self.folder, ignore_errors=True)


def program_folder(stack, name):
    folder = os.path.join(ROOT, "build", name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    shutil.copy(os.path.join(BUILD, "Vorlix.exe"), folder)
    shutil.copytree(os.path.join(BUILD, "web"), os.path.join(folder, "web"))
    with open(os.path.join(folder, "config.json"), "w", encoding="utf-8") as f:
        json.dump({"supabase_url": stack.url + "/", "supabase_anon_key": stack.anon_key, "ai_function": "ai-chat"}, f)
    return os.path.join(folder, "Vorlix.exe")


def stub_browser():
    """Makes the prefix's web browser the stub; returns its folder and the undo."""
    stubs = os.path.join(ROOT, "build", "e2e-auth-stubs")
    shutil.rmtree(stubs, ignore_errors=True)
    os.makedirs(stubs)
    env = wine_env()
    _, before = fixture_pc.reg(env, "query", HTTP_OPEN, "/ve")
    old = None
    for line in before.splitlines():
        parts = line.strip().split(None, 2)
        if len(parts) == 3 and parts[1].startswith("REG_"):
            old = parts[2]
    exe = "Z:" + BROWSER.replace("/", "\\")
    fixture_pc.reg(env, "add", HTTP_OPEN, "/ve", "/d", f'"{exe}" "%1"', "/f")

    def undo():
        if old is None:
            fixture_pc.reg(env, "delete", HTTP_OPEN, "/ve", "/f")
        else:
            fixture_pc.reg(env, "add", HTTP_OPEN, "/ve", "/d", old, "/f")
    return stubs, undo


def opened(stubs, count, seconds=30):
    """The authorize addresses the stub browser was given (it is also the program's window
    here: there is no other browser in the prefix), once there are `count`."""
    path = os.path.join(stubs, "calls.jsonl")
    deadline = time.time() + seconds
    while time.time() < deadline:
        if os.path.exists(path):
            with open(path, encoding="utf-8") as f:
                urls = [a for line in f if line.strip() for a in json.loads(line)["args"] if "/auth/v1/authorize?" in a]
            if len(urls) >= count:
                return urls
        time.sleep(0.3)
    return []


class NoRedirect(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *args, **kwargs):
        return None


def authorize(url):
    """What the service's authorize page sends the browser back to: the query it adds."""
    try:
        urllib.request.build_opener(NoRedirect).open(url, timeout=10)
    except urllib.error.HTTPError as e:
        check(e.code == 302, f"the authorize address redirects ({e.code})")
        return urllib.parse.urlsplit(e.headers["Location"])
    check(False, "the authorize address redirects")


def me(base):
    status, body = request(base + "api/auth/me", timeout=30)
    check(status == 200, "GET /api/auth/me answers 200")
    return json.loads(body)


def post(base, path, body, token):
    status, text = request(base + path, "POST", body, {"X-Vorlix-Token": token, "Content-Type": "application/json"},
                           timeout=60)
    check(status == 200, f"POST {path} answers 200")
    return json.loads(text)


class Setting:
    """The stand-in, the stub browser and the program's copy on them; `proc` is the running
    program, stopped with everything else at the end."""

    def __init__(self, name):
        self.stack = Stack("--user", ":".join(USER))
        self.stubs, self.undo = stub_browser()
        self.env = {"VORLIX_STUB_DIR": "Z:" + self.stubs.replace("/", "\\")}
        self.exe = program_folder(self.stack, name)
        self.proc = None

    def start(self):
        self.proc, base = start_wine(self.env, exe=self.exe)
        return base

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.proc:
            stop_group(self.proc)
        self.undo()
        self.stack.stop()


def main():
    print("Sign-in against the backend's local stand-in: e-mail, refresh, sign-out, Discord, restart")
    e2e.clear_wine_data()
    with Setting("e2e-auth") as setting:
        stack, stubs = setting.stack, setting.stubs
        base = setting.start()
        token = e2e.token_of(request(base)[1])
        check(me(base) == {"configured": True, "user": None}, "configured, nobody signed in")

        wrong = post(base, "api/auth/email_login", {"email": USER[0], "password": "not-it"}, token)
        check(wrong == {"ok": False, "error": "Неверная почта или пароль"}, f"a wrong password in Russian ({wrong})")
        check(post(base, "api/auth/email_login", {"email": " " + USER[0], "password": USER[1]}, token) == {"ok": True},
              "e-mail sign-in")
        user = me(base)["user"]
        check(user and user["email"] == USER[0] and user["name"] == "pat" and user["provider"] == "email"
              and user["username"] == "", f"the e-mail user ({user})")
        sent = stack.calls("/auth/v1/token")[-1]
        check(sent["status"] == 200 and sent["query"] == [["grant_type", "password"]]
              and sent["body"] == {"email": USER[0], "password": USER[1]}, "the password grant as the service expects it")

        # A session that runs out within two minutes is refreshed by the next call.
        stack.control("POST", "/__switch", {"expires_in": 60})
        post(base, "api/auth/email_login", {"email": USER[0], "password": USER[1]}, token)
        stack.control("POST", "/__switch", {"expires_in": 3600})
        refreshes = len([c for c in stack.calls("/auth/v1/token") if c["query"] == [["grant_type", "refresh_token"]]])
        check(me(base)["user"]["email"] == USER[0], "still signed in across the refresh")
        after = [c for c in stack.calls("/auth/v1/token") if c["query"] == [["grant_type", "refresh_token"]]]
        check(len(after) == refreshes + 1 and after[-1]["status"] == 200, "the session about to run out was refreshed once")
        me(base)
        check(len([c for c in stack.calls("/auth/v1/token") if c["query"] == [["grant_type", "refresh_token"]]])
              == refreshes + 1, "the refreshed session is not refreshed again")

        check(post(base, "api/auth/logout", {}, token) == {"ok": True}, "sign-out")
        out = stack.calls("/auth/v1/logout")
        check(len(out) == 1 and out[0]["status"] == 204 and out[0]["headers"]["authorization"].startswith("Bearer ey"),
              "the service was told, with the user's token")
        check(me(base)["user"] is None, "signed out")

        check(post(base, "api/auth/login", {}, token) == {"ok": True}, "the Discord sign-in starts")
        urls = opened(stubs, 1)
        check(len(urls) == 1 and urls[0].startswith(stack.url + "/auth/v1/authorize?provider=discord&"),
              f"the user's browser was sent to the authorize address ({urls})")
        back = authorize(urls[0])
        check(back.path == "/auth/callback" and back.netloc == "127.0.0.1:47823", f"back to the local callback ({back})")
        status, page = request(base + "auth/callback?" + back.query, timeout=60)
        check(status == 200 and "Вход выполнен!" in page, "the callback page says signed in")
        user = me(base)["user"]
        check(user and user["name"] == "Тестовый Игрок" and user["username"] == "tester" and user["provider"] == "discord"
              and user["avatar"], f"the Discord user ({user})")
        _, again = request(base + "auth/callback?" + back.query, timeout=60)
        check("Не получилось войти" in again, "the same callback address a second time fails")

        stack.control("POST", "/__switch", {"discord_error": "Доступ <запрещён>"})
        post(base, "api/auth/login", {}, token)
        failed = authorize(opened(stubs, 2)[1])
        _, page = request(base + "auth/callback?" + failed.query, timeout=60)
        check("Доступ &lt;запрещён&gt;" in page and "<запрещён>" not in page, "the service's error description, escaped")
        stack.control("POST", "/__switch", {"discord_error": ""})
        e2e.quit_wine(setting.proc)

        base = setting.start()
        user = me(base)["user"]
        check(user and user["name"] == "Тестовый Игрок", "still signed in after a restart: session.bin read back")
        e2e.quit_wine(setting.proc)
    print("auth: all green")


def forget_sessions():
    """Removes session.bin of every user of the prefix: the folder around it belongs to the
    browser test's other program too, which keeps running."""
    import glob
    for f in glob.glob(os.path.join(wine_env()["WINEPREFIX"], "drive_c", "users", "*", "AppData", "Roaming", "Vorlix",
                                    "session.bin")):
        os.remove(f)


def serve():
    forget_sessions()
    try:
        with Setting("e2e-auth-browser") as setting:
            base = setting.start()
            print("URL " + base, flush=True)
            print("BACKEND " + setting.stack.url, flush=True)
            print("STUBS " + setting.stubs, flush=True)
            sys.stdin.read()
            e2e.quit_wine(setting.proc)
    finally:
        forget_sessions()


if __name__ == "__main__":
    serve() if sys.argv[1:] == ["serve"] else main()
