#!/usr/bin/env python3
"""End-to-end test of the outside web services: Vorlix.exe under Wine, its config.json
pointed at local fake services on 127.0.0.1 (the Steam store, the news service, an RSS feed,
the release API, an update manifest and the installer download).

Run 1 (release API): search, an estimate from the store's requirements, the news merge, an
update found and downloaded with a wrong digest, retried once and refused with the message.
Run 2 (manifest): the estimate from requirements_cache.json without asking the store again,
and a right digest that starts the (stub) installer with its four arguments and ends the
program.
Usage: web_services.py           the test
       web_services.py serve     for the browser test: the fakes and a program on them (an
                                 update whose digest never matches), its address on a line
                                 "URL <address>"; it runs until standard input ends.
"""
import hashlib
import json
import os
import shutil
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
from e2e import ROOT, check, request, start_wine, stop_group, wine_env  # noqa: E402

BUILD = os.path.join(ROOT, "build", "windows")
INSTALLER = os.path.join(BUILD, "tests", "win", "stubs", "takeown.exe")
REC_HTML = ("<strong>Recommended:</strong><br><ul><li><strong>Processor:</strong> Intel Core i5-4460 or AMD FX-6300"
            "<br></li><li><strong>Memory:</strong> 16 GB RAM<br></li><li><strong>Graphics:</strong> NVIDIA GeForce "
            "GTX 1060 6GB / AMD Radeon RX 580 8GB<br></li><li><strong>Storage:</strong> 70 GB</li></ul>")
HEADING = "Что нового в "


class Fake:
    def __init__(self):
        self.requests = []
        self.lock = threading.Lock()
        self.digest = "0" * 64
        with open(INSTALLER, "rb") as f:
            self.installer = f.read()
        fake = self

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                with fake.lock:
                    fake.requests.append(self.path)
                status, body, kind = fake.answer(self.path)
                self.send_response(status)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

        self.server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.base = f"http://127.0.0.1:{self.server.server_port}"

    def count(self, prefix):
        with self.lock:
            return sum(1 for r in self.requests if r.startswith(prefix))

    def answer(self, target):
        path, _, query = target.partition("?")
        q = urllib.parse.parse_qs(query)
        js = lambda o: (200, json.dumps(o).encode(), "application/json")  # noqa: E731
        if path == "/api/storesearch/":
            term = q.get("term", [""])[0]
            items = [{"type": "dlc", "id": 1, "name": term + " DLC"}] + \
                    [{"type": "app", "id": 4242 + i, "name": f"{term} {i}" if i else term} for i in range(30)]
            return js({"total": len(items), "items": items})
        if path == "/api/appdetails":
            appid = q.get("appids", ["0"])[0]
            return js({appid: {"success": True, "data": {"name": "Store Game",
                                                          "pc_requirements": {"recommended": REC_HTML}}}})
        if path == "/rss":
            now = time.time()
            items = "".join(
                f"<item><title>Новость {i} &amp;amp; патч</title><link>https://stopgame.example/{i}</link>"
                f"<description>&lt;p&gt;Текст {i}&lt;/p&gt;</description>"
                f"<pubDate>{time.strftime('%a, %d %b %Y %H:%M:%S +0000', time.gmtime(now - i * 3600))}</pubDate>"
                f"<enclosure url=\"https://img.example/{i}.jpg\" type=\"image/jpeg\"/></item>" for i in range(20))
            return 200, f"<?xml version=\"1.0\"?><rss><channel>{items}</channel></rss>".encode(), "application/rss+xml"
        if path == "/repos/owner/vorlix/releases/latest":
            return js({"tag_name": "v1.9", "body": f"{HEADING}1.9\n- быстрее\nsha256: {'b' * 64}",
                       "assets": [{"name": "VorlixSetup.exe", "size": len(self.installer),
                                   "browser_download_url": self.base + "/dl/VorlixSetup.exe"}]})
        if path == "/manifest.json":
            return js({"version": "1.8.10", "url": self.base + "/dl/VorlixSetup.exe?ch=1", "sha256": self.digest,
                       "size": len(self.installer), "notes": f"{HEADING}1.8.10\n- новое\n{HEADING}1.8.3\n- старое"})
        if path == "/dl/VorlixSetup.exe":
            return 200, self.installer, "application/octet-stream"
        return 404, b"", "text/plain"


def program_folder(fake, manifest, name="e2e-web"):
    """A copy of the program as the installer leaves it, with config.json on the fakes."""
    folder = os.path.join(ROOT, "build", name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    shutil.copy(os.path.join(BUILD, "Vorlix.exe"), folder)
    shutil.copytree(os.path.join(BUILD, "web"), os.path.join(folder, "web"))
    shutil.copy(INSTALLER, os.path.join(folder, "Uninstall.exe"))
    config = {"store_api": fake.base, "steam_web_api": fake.base, "news_rss": fake.base + "/rss",
              "github_api": fake.base, "update_repo": "owner/vorlix", "update_manifest": manifest,
              "download_hosts": []}
    with open(os.path.join(folder, "config.json"), "w", encoding="utf-8") as f:
        json.dump(config, f)
    return os.path.join(folder, "Vorlix.exe")


def get(base, path):
    status, body = request(base + path, timeout=30)
    check(status == 200, f"GET {path} answers 200")
    return json.loads(body)


def wait_update(base, seconds=60):
    deadline = time.time() + seconds
    while time.time() < deadline:
        status, body = request(base + "api/update/status", timeout=10)
        if status != 200:
            return None
        s = json.loads(body)
        if s["state"] != "downloading":
            return s
        time.sleep(0.3)
    return None


def post(base, path, body, token):
    return request(base + path, "POST", body, {"X-Vorlix-Token": token,
                                                                     "Content-Type": "application/json"}, timeout=30)


def main():
    print("Outside web services against local fakes: store, news, feed, release API, manifest")
    fake = Fake()
    e2e.clear_wine_data()
    stub_dir = os.path.join(ROOT, "build", "e2e-web-stubs")
    shutil.rmtree(stub_dir, ignore_errors=True)
    os.makedirs(stub_dir)
    env = {"VORLIX_STUB_DIR": "Z:" + stub_dir.replace("/", "\\")}

    proc, base = start_wine(env, exe=program_folder(fake, ""))
    try:
        token = e2e.token_of(request(base)[1])
        # The game loader may be matching other launchers' games in the store meanwhile.
        check(get(base, "api/search?q=P") == [] and fake.count("/api/storesearch/?term=P&") == 0,
              "a one-character search answers [] without asking the store")
        found = get(base, "api/search?q=" + urllib.parse.quote("Portal 2"))
        check(len(found) == 24 and found[0] == {"appid": 4242, "name": "Portal 2"},
              "the search lists the first 24 app items in the store's order")
        est = get(base, "api/estimate/4242")
        check(est["source"] == "rec" and est["req_gpu"].startswith("NVIDIA GeForce GTX 1060")
              and est["req_cpu"] == "Intel Core i5-4460 or AMD FX-6300", f"the store's estimate names its texts ({est})")
        status, body = request(base + "api/estimate/abc")
        check(status == 400 and json.loads(body) == {"error": "bad appid"}, "a bad appid is HTTP 400")

        news = get(base, "api/news")
        dates = [n["date"] for n in news]
        check(len(news) == 12 and dates == sorted(dates, reverse=True), "news: the feed's 12 items, newest first")
        check(news[0]["title"] == "Новость 0 & патч" and news[0]["image"] == "https://img.example/0.jpg"
              and news[0]["text"] == "Текст 0", "the doubly escaped title reads plainly, with its image and text")
        check(json.loads(post(base, "api/open_news", {"url": "https://elsewhere.example/"}, token)[1]) == {"ok": False},
              "an address the feed did not give is not opened")
        before = fake.count("/rss")
        get(base, "api/news")
        check(fake.count("/rss") == before, "a second GET /api/news within 30 minutes asks no one")
        get(base, "api/news?force")
        check(fake.count("/rss") == before + 1, "\"force\" gathers again")

        upd = get(base, "api/update")
        check(upd["available"] and upd["latest"] == "1.9" and upd["sha256"] == "b" * 64 and "sha256" not in upd["notes"]
              and upd["can_install"], f"the release API's update is found, installable, without the digest line ({upd})")
        check(json.loads(post(base, "api/update/install", {}, token)[1]) == {"ok": True}, "the download starts")
        end = wait_update(base)
        message = (f"Не совпала контрольная сумма: скачано {len(fake.installer)} байт из {len(fake.installer)} "
                   "(VorlixSetup.exe). Попробуй ещё раз через минуту.")
        check(end == {"state": "error", "progress": 0, "error": message}, f"a wrong digest is refused with the message ({end})")
        check(fake.count("/dl/VorlixSetup.exe?s=bbbbbbbbbbbb") == 2, "after one renewed check, one more download")
        e2e.quit_wine(proc)
    finally:
        stop_group(proc)

    fake.digest = hashlib.sha256(fake.installer).hexdigest()
    proc, base = start_wine(env, exe=program_folder(fake, fake.base + "/manifest.json"))
    try:
        token = e2e.token_of(request(base)[1])
        est = get(base, "api/estimate/4242")
        check(est["source"] == "rec" and fake.count("/api/appdetails") == 1,
              "after a restart the estimate comes from requirements_cache.json")
        upd = get(base, "api/update")
        check(upd["latest"] == "1.8.10" and upd["notes"] == f"{HEADING}1.8.10\n- новое",
              f"the manifest's update with what is new since 1.8.3 ({upd})")
        check(json.loads(post(base, "api/update/install", {}, token)[1]) == {"ok": True}, "the download starts")
        proc.wait(timeout=60)
        check(proc.returncode == 0, "the program ends with code 0 once the installer has started")
        calls = []
        deadline = time.time() + 20
        while time.time() < deadline and not calls:
            path = os.path.join(stub_dir, "calls.jsonl")
            if os.path.exists(path):
                with open(path, encoding="utf-8") as f:
                    calls = [json.loads(line) for line in f if line.strip()]
            time.sleep(0.3)
        check(calls and calls[0]["args"] == ["/SILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/CLOSEAPPLICATIONS"],
              f"the verified installer started with its four arguments ({calls})")
    finally:
        stop_group(proc)
        fake.server.shutdown()
    print("web services: all green")


def serve():
    fake = Fake()
    proc, base = start_wine({}, exe=program_folder(fake, fake.base + "/manifest.json", "e2e-web-browser"))
    try:
        print("URL " + base, flush=True)
        sys.stdin.read()
        e2e.quit_wine(proc)
    finally:
        stop_group(proc)
        fake.server.shutdown()


if __name__ == "__main__":
    serve() if sys.argv[1:] == ["serve"] else main()
