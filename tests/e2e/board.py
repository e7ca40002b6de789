#!/usr/bin/env python3
"""End-to-end test of the online features: Vorlix.exe under Wine on the fixture PC, its
config.json pointed at the local stand-in of the backend service (which checks every header,
query and body it receives and stores through a real PostgreSQL).

Checks: the community figures fetched once at the first start and not again on a second start
within six hours; the best result sent to the leaderboard after a quick benchmark once signed
in, the top list cached for a minute and forced afresh, an equal result not sent again; a
report to fps_reports after POST /api/game_fps; the assistant's answer, its quota refusal
(429) and the function not deployed (404).
Usage: board.py          the test
       board.py serve    for the browser test: the stand-in with other players' rows and a
                         signed-in program on it; prints "URL <program>" and "BACKEND
                         <stand-in>"; runs until standard input ends.
"""
import json
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import auth  # noqa: E402
import e2e  # noqa: E402
from e2e import check, request, start_wine, stop_group  # noqa: E402

PLAYERS = [{"name": "Лидер", "total": 5200, "cpu_single": 1500, "cpu_multi": 1600, "gpu": 2400, "ram": 1200,
            "disk": 1100, "gpu_name": "RTX 4090", "cpu_name": "Ryzen 9 7950X", "ram_gb": 64},
           {"name": "Середина", "total": 1900, "cpu_single": 900, "cpu_multi": 800, "gpu": 1000, "ram": 900,
            "disk": 700, "gpu_name": "RTX 2060", "cpu_name": "Core i5-9400F", "ram_gb": 16}]
# Three other players' frame rates in Counter-Strike 2 (appid 730): a combined multiplier.
REPORTS = [{"appid": 730, "ratio": r} for r in (1.2, 1.25, 1.3)]


def seed(stack, table, rows):
    """Other players' rows, written past the service's access rules."""
    status, _ = request(stack.url + "/__seed", "POST", {"table": table, "rows": rows},
                        {"Content-Type": "application/json"}, timeout=10)
    check(status == 201, f"the stand-in holds other players' {table} rows")


def get(base, path):
    status, body = request(base + path, timeout=60)
    check(status == 200, f"GET {path} answers 200")
    return json.loads(body)


def wait_for(what, probe, seconds=60):
    deadline = time.time() + seconds
    while time.time() < deadline:
        value = probe()
        if value:
            return value
        time.sleep(0.3)
    check(False, what)


def quick_benchmark(base, token):
    check(auth.post(base, "api/bench/quick", {}, token) == {"ok": True}, "the quick benchmark starts")
    wait_for("the quick benchmark reaches its graphics part",
             lambda: get(base, "api/bench/status")["state"] == "need_gpu", 300)
    result = auth.post(base, "api/bench/gpu", {"mpix": 2800, "renderer": "e2e"}, token)
    check(result.get("total", 0) > 0, f"the quick benchmark has a total ({result})")
    return result


def signed_in_program(stack, env, name):
    proc, base = start_wine(env, exe=auth.program_folder(stack, name))
    token = e2e.token_of(request(base)[1])
    reply = auth.post(base, "api/auth/email_login", {"email": auth.USER[0], "password": auth.USER[1]}, token)
    check(reply == {"ok": True}, f"signed in by e-mail ({reply})")
    return proc, base, token


def main():
    print("Leaderboard, community figures and the assistant against the backend's stand-in")
    stack = auth.Stack("--user", ":".join(auth.USER))
    e2e.clear_wine_data()
    env, undo = e2e.install_library_fixtures()
    proc = None
    try:
        seed(stack, "leaderboard", PLAYERS)
        seed(stack, "fps_reports", REPORTS)
        proc, base, token = signed_in_program(stack, env, "e2e-board")
        wait_for("the community figures are fetched at start", lambda: stack.calls("/rest/v1/fps_stats"))
        state = e2e.wait_state(base, lambda s: s["ready"] and s["games_done"])
        cs2 = next((g for g in state["games"] if g.get("appid") == 730), None)
        check(cs2 is not None, "the fixture PC has Counter-Strike 2")
        check(stack.calls("/rest/v1/leaderboard") == [], "a sign-in without a local result sends nothing")

        result = quick_benchmark(base, token)
        sent = wait_for("the quick benchmark's result reaches the leaderboard",
                        lambda: [c for c in stack.calls("/rest/v1/leaderboard") if c["method"] == "POST"])
        check(len(sent) == 1 and sent[0]["status"] == 201, f"one row written, accepted by the stand-in ({sent})")
        row = sent[0]["body"]
        check(row["total"] == result["total"] and row["gpu_name"] == "NVIDIA GeForce RTX 3060",
              f"the row carries the result and the fixture's card ({row})")

        def top_reads():
            return [c for c in stack.calls("/rest/v1/leaderboard") if c["method"] == "GET" and "order" in c["target"]]
        top = get(base, "api/leaderboard")
        mine = [r for r in top["rows"] if r["user_id"] == top["me"]]
        check(top["ok"] and top["logged"] and not top["stale"] and len(top["rows"]) == 3 and len(mine) == 1,
              f"the top list holds the two players and this user ({top})")
        check(top["rows"][0]["name"] == "Лидер" and top["local_best"] == mine[0]["game"],
              "highest total first; the local best is the row's game score")
        get(base, "api/leaderboard")
        check(len(top_reads()) == 1, "a second look within a minute asks the service nothing")
        get(base, "api/leaderboard?force")
        check(len(top_reads()) == 2, "\"force\" loads afresh")
        again = auth.post(base, "api/leaderboard/submit", {}, token)
        check(again == {"ok": True, "sent": False, "best": mine[0]["game"]}, f"an equal result is not sent ({again})")

        fix = auth.post(base, "api/game_fps", {"id": cs2["id"], "fps": 150, "est": 100}, token)
        check(fix["ok"], f"the correction is recorded ({fix})")
        reports = wait_for("the correction reaches fps_reports", lambda: stack.calls("/rest/v1/fps_reports"))
        check(reports[0]["status"] == 201 and reports[0]["body"]["appid"] == 730
              and reports[0]["body"]["ratio"] == fix["fix"], f"the report carries the new multiplier ({reports[0]['body']})")

        question = {"messages": [{"role": "user", "content": "Почему фризит CS2?"}]}
        answer = auth.post(base, "api/ai/chat", question, token)
        check(answer["ok"] and answer["text"] and answer["limit"] == 20 and answer["left"] == 19,
              f"the assistant answers with the quota left ({answer})")
        sent = stack.calls("/functions/v1/ai-chat")[-1]["body"]
        check("Видеокарта: NVIDIA GeForce RTX 3060" in sent["context"] and len(sent["hwid"]) == 40,
              "the question carries the PC summary and the hardware id")
        stack.control("POST", "/__switch", {"quota_full": True})
        answer = auth.post(base, "api/ai/chat", question, token)
        check(not answer["ok"] and answer["error"] == "limit" and answer["limit"] == 20
              and answer["detail"].startswith("HTTP 429 · /ai-chat · "), f"the used-up quota ({answer})")
        stack.control("POST", "/__switch", {"quota_full": False, "function_deployed": False})
        answer = auth.post(base, "api/ai/chat", question, token)
        check(not answer["ok"] and answer["error"] == "not_deployed" and answer["detail"].startswith("HTTP 404 · /ai-chat"),
              f"the function not deployed ({answer})")
        e2e.quit_wine(proc)

        fetched = len(stack.calls("/rest/v1/fps_stats"))
        proc, base = start_wine(env, exe=auth.program_folder(stack, "e2e-board"))
        e2e.wait_state(base, lambda s: s["ready"] and s["games_done"])
        time.sleep(2)
        check(len(stack.calls("/rest/v1/fps_stats")) == fetched, "a second start within six hours fetches nothing")
        e2e.quit_wine(proc)
    finally:
        if proc:
            stop_group(proc)
        undo()
        stack.stop()
    print("board: all green")


def serve():
    auth.forget_sessions()
    stack = auth.Stack("--user", ":".join(auth.USER))
    proc = None
    try:
        seed(stack, "leaderboard", PLAYERS)
        proc, base, _ = signed_in_program(stack, {}, "e2e-board-browser")
        print("URL " + base, flush=True)
        print("BACKEND " + stack.url, flush=True)
        sys.stdin.read()
        e2e.quit_wine(proc)
    finally:
        if proc:
            stop_group(proc)
        stack.stop()
        # The data folder is the browser test's other program's too.
        auth.forget_sessions()


if __name__ == "__main__":
    serve() if sys.argv[1:] == ["serve"] else main()
