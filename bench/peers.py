#!/usr/bin/env python3
"""Every benchmark next to its peer in the same run, rounds alternating between the two, and
the table of medians, spread and ratios written to docs/performance.md.

    bench/peers.py [--smoke] [--rounds N] [--no-wine] [--out FILE]

Run it through bench/run.sh, which builds linux-release and puts it in a network namespace
of its own. Peers: nginx with one worker serving the same bytes (Debian's nginx), a minimal
Win32 server under Wine for the start-up, a plain read of the same files for discovery.
Allocations are counted in the running program by bench/alloc (preloaded, SIGUSR2).
--smoke: one short round of each, to prove the harness works; writes no table.
"""
import argparse
import json
import os
import re
import shutil
import signal
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
REL = os.path.join(ROOT, "build", "linux-release")
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import e2e  # noqa: E402  (the Windows build's start and the fixture PC)


# ---------------------------------------------------------------- figures

def median_spread(values, fmt="{:.0f}"):
    values = sorted(values)
    m = statistics.median(values)
    if len(values) == 1:
        return m, fmt.format(m)
    return m, f"{fmt.format(m)} ({fmt.format(values[0])}–{fmt.format(values[-1])})"


def pct(values, q):
    values = sorted(values)
    return values[min(len(values) - 1, int(len(values) * q))]


# ---------------------------------------------------------------- servers

def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def get(port, path, host="127.0.0.1", method="GET", headers=(), timeout=30):
    """One request on a fresh connection, read to the close; returns (status, body)."""
    head = f"{method} {path} HTTP/1.0\r\nHost: {host}\r\n" + "".join(f"{k}: {v}\r\n" for k, v in headers)
    if method == "POST":
        head += "Content-Length: 2\r\n\r\n{}"
    else:
        head += "\r\n"
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
        s.sendall(head.encode())
        chunks = []
        while True:
            b = s.recv(65536)
            if not b:
                break
            chunks.append(b)
    data = b"".join(chunks)
    head, _, body = data.partition(b"\r\n\r\n")
    status = int(head.split(b" ", 2)[1]) if head else 0
    return status, body


def wait_port(port, seconds=30):
    deadline = time.time() + seconds
    while time.time() < deadline:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1):
                return
        except OSError:
            time.sleep(0.005)
    raise SystemExit(f"bench: nothing listens on {port}")


class Program:
    """build/linux-release/vorlix with the allocation counter preloaded."""

    def __init__(self, tmp):
        self.err = open(os.path.join(tmp, "vorlix.err"), "w+")
        env = dict(os.environ, DISPLAY="", LD_PRELOAD=os.path.join(REL, "bench", "alloc", "alloc_count.so"))
        self.proc = subprocess.Popen([os.path.join(REL, "vorlix"), "--no-watch"], env=env, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=self.err, start_new_session=True)
        line = self.proc.stdout.readline().decode("utf-8", "replace")
        m = re.search(r"http://127\.0\.0\.1:(\d+)/", line)
        if not m:
            self.stop()
            raise SystemExit(f"bench: the program printed no address ({line!r})")
        self.port = int(m.group(1))
        self.pids = [self.proc.pid]
        self.web = os.path.join(REL, "web")

    def allocations(self):
        before = self.err.tell()
        self.proc.send_signal(signal.SIGUSR2)
        for _ in range(200):
            self.err.flush()
            self.err.seek(0, os.SEEK_END)
            if self.err.tell() > before:
                break
            time.sleep(0.005)
        self.err.seek(0)
        counts = re.findall(r"allocations (\d+)", self.err.read())
        return int(counts[-1])

    def stack_use_kib(self, stack_kib=256):
        """The most any connection thread has touched of its stack: the resident part of the
        largest mapping of the pool's stack size (its guard page is a mapping of its own)."""
        most = 0
        size = None
        with open(f"/proc/{self.proc.pid}/smaps") as f:
            for line in f:
                if line.startswith("Size:"):
                    size = int(line.split()[1])
                elif line.startswith("Rss:") and size in (stack_kib, stack_kib - 4):
                    most = max(most, int(line.split()[1]))
        return most

    def stop(self):
        try:
            self.proc.stdin.write(b"\n")
            self.proc.stdin.close()
            self.proc.wait(timeout=20)
        except Exception:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait()


class Nginx:
    """nginx with one worker, serving `root` and answering /api/version with `version`."""

    def __init__(self, tmp, root, version_body):
        self.port = free_port()
        conf = os.path.join(tmp, "nginx.conf")
        with open(conf, "w") as f:
            f.write(f"""
worker_processes 1;
daemon off;
pid {tmp}/nginx.pid;
error_log {tmp}/nginx.err warn;
{"user root;" if os.getuid() == 0 else ""}
events {{ worker_connections 1024; }}
http {{
    access_log off;
    sendfile on;
    client_body_temp_path {tmp}/body;
    proxy_temp_path {tmp}/proxy;
    fastcgi_temp_path {tmp}/fastcgi;
    uwsgi_temp_path {tmp}/uwsgi;
    scgi_temp_path {tmp}/scgi;
    types {{ application/json json; application/octet-stream bin; }}
    server {{
        listen 127.0.0.1:{self.port};
        root {root};
        location = /api/version {{
            default_type "application/json; charset=utf-8";
            return 200 '{version_body}';
        }}
    }}
}}
""")
        self.proc = subprocess.Popen(["nginx", "-c", conf, "-p", tmp], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, start_new_session=True)
        wait_port(self.port)
        kids = subprocess.run(["pgrep", "-P", str(self.proc.pid)], capture_output=True, text=True).stdout.split()
        self.pids = [self.proc.pid] + [int(k) for k in kids]

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=20)


def cpu_seconds(pids):
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])  # utime, stime
        except OSError:
            pass
    return total / os.sysconf("SC_CLK_TCK")


def wrk(port, path, seconds, connections=32, threads=2, script=None):
    cmd = ["wrk", f"-t{threads}", f"-c{connections}", f"-d{seconds}s", "--latency", "-H", "Connection: close"]
    if script:
        cmd += ["-s", script]
    out = subprocess.run(cmd + [f"http://127.0.0.1:{port}{path}"], capture_output=True, text=True).stdout

    def ms(v):
        for unit, k in (("us", 0.001), ("ms", 1), ("s", 1000)):
            if v.endswith(unit):
                return float(v[: -len(unit)]) * k
        return float(v)
    rps = float(re.search(r"Requests/sec:\s*([\d.]+)", out).group(1))
    p99 = ms(re.search(r"^\s*99%\s+(\S+)", out, re.M).group(1))
    total = int(re.search(r"(\d+) requests in", out).group(1))
    timeouts = int(m.group(1)) if (m := re.search(r"timeout (\d+)", out)) else 0
    bad = int(m.group(1)) if (m := re.search(r"Non-2xx or 3xx responses: (\d+)", out)) else 0
    return {"rps": rps, "p99": p99, "requests": total, "timeouts": timeouts, "bad": bad}


def loaded(server, port, path, seconds, **kw):
    c0 = cpu_seconds(server.pids)
    r = wrk(port, path, seconds, **kw)
    r["cpu_us"] = (cpu_seconds(server.pids) - c0) / max(1, r["requests"]) * 1e6
    return r


def sequential(port, path, calls):
    get(port, path)  # warm-up
    times = []
    for _ in range(calls):
        t = time.perf_counter()
        get(port, path)
        times.append((time.perf_counter() - t) * 1000)
    return times


def allocations_per_request(program, path, calls=200, **kw):
    get(program.port, path, **kw)
    a = program.allocations()
    for _ in range(calls):
        get(program.port, path, **kw)
    return (program.allocations() - a) / calls


# ---------------------------------------------------------------- the runs

def linux_rows(args, tmp):
    web = os.path.join(REL, "web")
    asset = os.path.join(web, "bench-50k.bin")
    with open(asset, "wb") as f:
        f.write(os.urandom(51200))
    program = Program(tmp)
    try:
        # The peer serves the program's own bytes: its version answer and its snapshot as files.
        version = get(program.port, "/api/version")[1].decode()
        peer_root = os.path.join(tmp, "peer")
        os.makedirs(peer_root)
        os.chmod(tmp, 0o755)
        os.chmod(peer_root, 0o755)
        shutil.copy(asset, peer_root)
        time.sleep(1.0)  # the loaders publish before the snapshot is taken
        state = get(program.port, "/api/state")[1]
        with open(os.path.join(peer_root, "state.json"), "wb") as f:
            f.write(state)
        nginx = Nginx(tmp, peer_root, version.replace("'", "\\'"))
        try:
            res = {k: {"vorlix": [], "nginx": []} for k in ("static", "version", "state")}
            for _ in range(args.rounds):
                for name, srv in (("vorlix", program), ("nginx", nginx)):
                    res["static"][name].append(loaded(srv, srv.port, "/bench-50k.bin", args.seconds))
                    res["version"][name].append(loaded(srv, srv.port, "/api/version", args.seconds))
                    res["state"][name].append(sequential(srv.port, "/api/state" if srv is program else "/state.json",
                                                         args.calls))
            allocs = {
                "static": allocations_per_request(program, "/bench-50k.bin"),
                "version": allocations_per_request(program, "/api/version"),
                "state": allocations_per_request(program, "/api/state", calls=50),
                "ping": allocations_per_request(program, "/api/ping", method="POST",
                                                headers=[("X-Vorlix-Token", token(program.port))]),
            }
            # The deepest routes: the snapshot, a game's page, and a body nested as deep as
            # the body parser accepts.
            tok = token(program.port)
            for path in ("/api/state", "/api/usage", "/api/game/steam:730", "/"):
                get(program.port, path)
            nested = "[" * 64 + "]" * 64
            head = (f"POST /api/ping HTTP/1.0\r\nHost: 127.0.0.1\r\nX-Vorlix-Token: {tok}\r\n"
                    f"Content-Length: {len(nested) + 6}\r\n\r\n{{\"a\":{nested}}}")
            with socket.create_connection(("127.0.0.1", program.port), timeout=10) as c:
                c.sendall(head.encode())
                while c.recv(65536):
                    pass
            allocs["stack_kib"] = program.stack_use_kib()
        finally:
            nginx.stop()
    finally:
        program.stop()
        os.remove(asset)
    return res, allocs, len(state)


def token(port):
    return e2e.token_of(get(port, "/")[1].decode("utf-8", "replace"))


def wine_rows(args, tmp):
    """The Windows build on the fixture PC: the snapshot, 200 clients and the start-up."""
    env_extra, undo = e2e.install_library_fixtures()
    out = {}
    try:
        e2e.clear_wine_data()
        proc, base = e2e.start_wine(env_extra)
        try:
            port = int(re.search(r":(\d+)/", base).group(1))
            e2e.wait_state(base, lambda s: s["ready"] and s["games_done"])
            state = get(port, "/api/state")[1]
            peer_root = os.path.join(tmp, "wine-peer")
            os.makedirs(peer_root, exist_ok=True)
            os.chmod(peer_root, 0o755)
            with open(os.path.join(peer_root, "state.json"), "wb") as f:
                f.write(state)
            nginx = Nginx(tmp, peer_root, "{}")
            try:
                ours, peer = [], []
                for _ in range(args.rounds):
                    ours.append(sequential(port, "/api/state", max(20, args.calls // 5)))
                    peer.append(sequential(nginx.port, "/state.json", max(20, args.calls // 5)))
            finally:
                nginx.stop()
            out["state"] = (ours, peer, len(state))
            script = os.path.join(tmp, "mixed.lua")
            with open(script, "w") as f:
                f.write(MIXED_LUA.replace("TOKEN", token(port)))
            out["clients"] = [wrk(port, "/", args.seconds, connections=200, threads=4, script=script)
                              for _ in range(args.rounds)]
        finally:
            e2e.quit_wine(proc)
    finally:
        undo()
    return out


def wine_start(args, tmp):
    """Start to first answer, against a minimal Win32 server under the same Wine. Runs before
    anything else has served on the program's port, whose closed connections would keep it
    taken for a minute (the program would then wait to retry)."""
    env_extra, undo = e2e.install_library_fixtures()
    try:
        e2e.clear_wine_data()
        minimal = build_minimal_win32(tmp)
        exe = os.path.join(ROOT, "build", "windows", "Vorlix.exe")
        start_to_answer(["wine", exe, "--no-watch"], env_extra, read_port=True)  # the first run's data folder
        ours, peer = [], []
        for _ in range(args.rounds):
            ours.append(start_to_answer(["wine", exe, "--no-watch"], env_extra, read_port=True))
            peer.append(start_to_answer(["wine", minimal, str(free_port())], env_extra, read_port=False))
        return ours, peer
    finally:
        undo()


MIXED_LUA = """
-- Half the clients poll the snapshot, half ping, as many app windows would.
local n = 0
request = function()
  n = n + 1
  if n % 2 == 0 then
    return wrk.format("GET", "/api/state", { ["Host"] = "127.0.0.1", ["Connection"] = "close" })
  end
  return wrk.format("POST", "/api/ping", { ["Host"] = "127.0.0.1", ["Connection"] = "close",
    ["X-Vorlix-Token"] = "TOKEN", ["Content-Type"] = "application/json" }, "{}")
end
"""

MINIMAL_WIN32 = r"""
/* The least a Win32 HTTP server can be: the peer of the program's start-up under Wine. */
#include <winsock2.h>
#include <stdio.h>
#include <stdlib.h>
int main(int argc, char** argv)
{
    WSADATA w;
    WSAStartup(MAKEWORD(2, 2), &w);
    SOCKET l = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in a = { 0 };
    a.sin_family = AF_INET;
    a.sin_port = htons((unsigned short)atoi(argv[1]));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(l, (struct sockaddr*)&a, sizeof a);
    listen(l, 16);
    printf("http://127.0.0.1:%s/\n", argv[1]);
    fflush(stdout);
    static const char reply[] = "HTTP/1.0 200 OK\r\nContent-Type: application/json\r\n\r\n{}";
    for (;;) {
        SOCKET c = accept(l, NULL, NULL);
        char buf[4096];
        recv(c, buf, sizeof buf, 0);
        send(c, reply, sizeof reply - 1, 0);
        closesocket(c);
    }
}
"""


def build_minimal_win32(tmp):
    src = os.path.join(tmp, "minimal.c")
    exe = os.path.join(tmp, "minimal.exe")
    with open(src, "w") as f:
        f.write(MINIMAL_WIN32)
    subprocess.run(["x86_64-w64-mingw32-gcc", "-O2", "-o", exe, src, "-lws2_32", "-static"], check=True)
    return exe


def probe(port, path):
    """Whether `port` answers `path`; the connection ends with a reset, so it leaves no
    closed connection behind that would keep the port taken for the next start."""
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=5) as c:
            c.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            c.sendall(f"GET {path} HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n".encode())
            return c.recv(12).startswith(b"HTTP/1.0 200")
    except OSError:
        return False


def start_to_answer(cmd, env_extra, read_port):
    """Milliseconds from starting `cmd` under the warm wineserver to its first HTTP answer."""
    env = dict(e2e.wine_env(), **env_extra)
    t = time.perf_counter()
    proc = subprocess.Popen(cmd, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    try:
        line = proc.stdout.readline().decode("utf-8", "replace")
        port = int(re.search(r"127\.0\.0\.1:(\d+)", line).group(1))
        path = "/api/version" if read_port else "/"
        while not probe(port, path):
            time.sleep(0.002)
        return (time.perf_counter() - t) * 1000
    finally:
        e2e.stop_group(proc)


def discovery(args):
    out = subprocess.run([os.path.join(REL, "bench", "steam", "vorlix_bench_steam"), "--manifests", "2000",
                          "--rounds", str(max(3, args.rounds * 2))], capture_output=True, text=True, check=True).stdout
    d = float(re.search(r"discovery\s+median\s+([\d.]+)", out).group(1))
    f = float(re.search(r"read-only floor\s+median\s+([\d.]+)", out).group(1))
    return d, f


# ---------------------------------------------------------------- the table

def table(lin, allocs, state_bytes, wine, disc, args):
    res = lin
    rows = []

    def wrk_row(work, key, target):
        v = [r["rps"] for r in res[key]["vorlix"]]
        n = [r["rps"] for r in res[key]["nginx"]]
        vm, vs = median_spread(v)
        nm, ns = median_spread(n)
        vp, vps = median_spread([r["p99"] for r in res[key]["vorlix"]], "{:.2f}")
        np_, nps = median_spread([r["p99"] for r in res[key]["nginx"]], "{:.2f}")
        vc = statistics.median(r["cpu_us"] for r in res[key]["vorlix"])
        nc = statistics.median(r["cpu_us"] for r in res[key]["nginx"])
        rows.append((work, f"nginx, one worker: {ns} req/s, p99 {nps} ms, {nc:.0f} µs CPU/request",
                     f"{vs} req/s (**{vm / nm:.2f}×**), p99 {vps} ms, {vc:.0f} µs CPU/request ({vc / nc:.1f}× nginx), "
                     f"{allocs[key]:.0f} allocations/request", target))

    wrk_row("static 50 KB file, wrk -t2 -c32, Connection: close, linux-release", "static", "≥ 0.6× nginx, p99 ≤ 3 ms")
    wrk_row("GET /api/version, same", "version", "≥ 0.6×")
    v = [statistics.median(t) for t in res["state"]["vorlix"]]
    n = [statistics.median(t) for t in res["state"]["nginx"]]
    p = [pct(t, 0.99) for t in res["state"]["vorlix"]]
    rows.append((f"GET /api/state, {args.calls} sequential calls × {args.rounds} rounds, linux-release",
                 f"nginx serving the same {state_bytes / 1024:.0f} KB: {median_spread(n, '{:.2f}')[1]} ms",
                 f"{median_spread(v, '{:.2f}')[1]} ms median, p99 {median_spread(p, '{:.2f}')[1]} ms, "
                 f"{allocs['state']:.0f} allocations/request", "≤ 0.5 ms median, p99 ≤ 1 ms, ≤ 1,000 allocations"))
    if wine:
        ours, peer, size = wine["state"]
        rows.append(("GET /api/state, Windows build under Wine, fixture PC",
                     f"nginx, same {size / 1024:.0f} KB: {median_spread([statistics.median(t) for t in peer], '{:.2f}')[1]} ms",
                     f"{median_spread([statistics.median(t) for t in ours], '{:.2f}')[1]} ms median", "≤ 3 ms"))
        c = wine["clients"]
        rows.append(("200 clients (state and ping, wrk -t4 -c200) on the Windows build under Wine", "—",
                     f"{median_spread([r['rps'] for r in c])[1]} req/s, p99 "
                     f"{median_spread([r['p99'] for r in c], '{:.0f}')[1]} ms, time-outs per run "
                     f"{', '.join(str(r['timeouts']) for r in c)}", "no time-outs, ≥ 1,000 req/s"))
        ours, peer = wine["start"]
        rows.append(("start to first answer, Windows build under Wine (wineserver warm)",
                     f"a minimal Win32 server under Wine: {median_spread(peer)[1]} ms",
                     f"{median_spread(ours)[1]} ms", "≤ 100 ms"))
    d, f = disc
    rows.append(("discovery of 2,000 manifests, linux-release", f"reading the same files only: {f:.1f} ms",
                 f"{d:.1f} ms ({d / f:.2f}× reading)", "≤ 1.3× reading"))
    stack = allocs.pop("stack_kib")
    rows.append(("allocations per request, linux-release (whole request path, counted in the process)", "—",
                 ", ".join(f"{k} {v:.0f}" for k, v in allocs.items()), "fewer on every path"))
    rows.append(("deepest stack a connection thread touched, every route above, linux-release", "—",
                 f"{stack} KiB of its 256 KiB", "the pool's stack several times this"))
    return rows


def render(rows, args):
    lines = ["| work | peer in the same run | program | target |", "| --- | --- | --- | --- |"]
    for r in rows:
        lines.append("| " + " | ".join(r) + " |")
    return "\n".join(lines)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--smoke", action="store_true")
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--seconds", type=int, default=5)
    ap.add_argument("--calls", type=int, default=500)
    ap.add_argument("--no-wine", action="store_true")
    ap.add_argument("--out", default=os.path.join(ROOT, "docs", "performance.md"))
    args = ap.parse_args()
    if args.smoke:
        args.rounds, args.seconds, args.calls = 1, 1, 50
    tmp = tempfile.mkdtemp(prefix="vorlix-bench-")
    try:
        start = None if args.no_wine else wine_start(args, tmp)
        lin, allocs, state_bytes = linux_rows(args, tmp)
        wine = None if args.no_wine else dict(wine_rows(args, tmp), start=start)
        disc = discovery(args)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    text = render(table(lin, allocs, state_bytes, wine, disc, args), args)
    print(text)
    if not args.smoke:
        write_doc(args.out, text, args)


def write_doc(path, text, args):
    """Replaces the measured table between its markers, keeping the prose around it."""
    begin, end = "<!-- bench:begin -->", "<!-- bench:end -->"
    stamp = (f"Measured by `make bench` on {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}: {args.rounds} "
             f"alternating rounds, {args.seconds} s of wrk each; medians with the spread (lowest–highest round) "
             f"in brackets; {os.cpu_count()} CPUs, load average {os.getloadavg()[0]:.1f} at the end.")
    block = f"{begin}\n{stamp}\n\n{text}\n{end}"
    try:
        with open(path, encoding="utf-8") as f:
            doc = f.read()
    except FileNotFoundError:
        doc = f"# Performance\n\n{begin}\n{end}\n"
    if begin in doc and end in doc:
        doc = doc[: doc.index(begin)] + block + doc[doc.index(end) + len(end):]
    else:
        doc += "\n" + block + "\n"
    with open(path, "w", encoding="utf-8") as f:
        f.write(doc)


if __name__ == "__main__":
    main()
