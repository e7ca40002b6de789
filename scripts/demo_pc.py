#!/usr/bin/env python3
"""`make run` after the packages: builds the product and starts Vorlix.exe under Wine on the
demo PC, one line per step with its elapsed time (the details go to the log).

The demo PC is a Wine prefix of its own, build/demo-pc/wineprefix (VORLIX_DEMO_DIR moves the
folder), made once and seeded with the end-to-end tests' fixture PC (tests/e2e/fixture_pc.py).
It is kept between runs as a real PC keeps its journal and settings: a tweak applied in one
run is still applied, and can be rolled back, in the next. --fresh starts from a new one.

With a desktop the program runs as on Windows and opens its window in Chromium's app mode:
the prefix holds a "Chrome" where Chrome installs itself, a Unix script that Wine runs and
that hands the window's arguments to Debian's Chromium. Without one the program runs with
"--no-watch", and this script prints the address and keeps it serving until Enter or Ctrl+C.

Usage: demo_pc.py [--fresh] [--since EPOCH] [--log FILE]
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import fixture_pc  # noqa: E402

EXE = os.path.join(ROOT, "build", "windows", "Vorlix.exe")
# The third place the launcher looks for a browser, where Chrome installs itself.
CHROME = os.path.join("Program Files", "Google", "Chrome", "Application", "chrome.exe")
ADDRESS_PREFIX = "Сервер работает: "


class StepFailed(Exception):
    pass


class Steps:
    """Prints "[elapsed] what ... done in N s" for each step; a step's own output goes to the
    log, whose end is shown when the step fails."""

    def __init__(self, since, log):
        self.since = since
        self.log = log

    def run(self, what, action):
        started = time.time()
        print(f"  [{int(started - self.since):4d} s] {what} ... ", end="", flush=True)
        try:
            result = action()
        except (StepFailed, OSError, subprocess.SubprocessError, RuntimeError) as e:
            print(f"failed after {int(time.time() - started)} s")
            self.show_log_end()
            raise StepFailed(str(e)) from e
        print(f"done in {int(time.time() - started)} s", flush=True)
        return result

    def command(self, args, env=None):
        with open(self.log, "ab") as log:
            log.write(("\n$ " + " ".join(args) + "\n").encode())
            log.flush()
            code = subprocess.run(args, cwd=ROOT, env=env, stdin=subprocess.DEVNULL, stdout=log,
                                  stderr=subprocess.STDOUT).returncode
        if code != 0:
            raise StepFailed(f"{' '.join(args)} ended with status {code}")

    def show_log_end(self, lines=30):
        try:
            with open(self.log, encoding="utf-8", errors="replace") as f:
                tail = f.readlines()[-lines:]
        except OSError:
            return
        sys.stdout.write("".join("    | " + line for line in tail))
        print(f"    (the whole log: {os.path.relpath(self.log, ROOT)})")


class DemoPc:
    def __init__(self, folder):
        self.folder = os.path.abspath(folder)
        self.prefix = os.path.join(self.folder, "wineprefix")
        self.seeded_marker = os.path.join(self.folder, "seeded")
        self.window_pid = os.path.join(self.folder, "window.pid")
        self.window_url = os.path.join(self.folder, "window.url")
        self.pc = fixture_pc.FixturePc(self.prefix, os.path.join(self.folder, "drive-s"), os.path.join(self.folder, "stubs"))

    def env(self, display):
        # Prefix creation and seeding run without a display, so that Wine shows no dialog.
        env = fixture_pc.wine_env(self.prefix)
        if not display:
            env["DISPLAY"] = ""
            env.pop("WAYLAND_DISPLAY", None)
        return env

    def stop_wine(self):
        """Ends every Wine process of the prefix; the wineserver writes the registry out first."""
        if os.path.isdir(self.prefix):
            subprocess.run(["wineserver", "-k"], env=self.env(False), stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)

    def remove(self):
        self.stop_wine()
        shutil.rmtree(self.folder, ignore_errors=True)
        if os.path.exists(self.folder):
            raise StepFailed(f"{self.folder} could not be removed")

    def create_prefix(self, steps):
        os.makedirs(self.prefix, exist_ok=True)
        steps.command(["wineboot", "-i"], env=self.env(False))
        if not fixture_pc.prefix_ready(self.prefix):
            raise StepFailed("wineboot left no usable prefix")

    def seed(self):
        self.pc.install(self.env(False))
        with open(self.seeded_marker, "w", encoding="utf-8") as f:
            f.write("the fixture PC of tests/e2e/fixture_pc.py\n")

    def write_chrome(self):
        """The prefix's Chrome: Wine starts this Unix script like any program (CreateProcess
        runs a file that is not a Windows executable as a Unix one)."""
        script = f"""#!/bin/sh
# Chrome of the demo PC (written by scripts/demo_pc.py at each start): hands the app window's
# arguments to the host's Chromium, with the profile folder in Unix spelling.
[ -n "$DISPLAY$WAYLAND_DISPLAY" ] || exit 0
for a; do
  shift
  case $a in
    --user-data-dir=*) a="--user-data-dir=$(winepath -u "${{a#--user-data-dir=}}" 2>/dev/null)" ;;
    --app=*) url=${{a#--app=}} ;;
  esac
  set -- "$@" "$a"
done
[ -n "$DISPLAY" ] || set -- --ozone-platform=wayland "$@"
[ "$(id -u)" -ne 0 ] || set -- --no-sandbox "$@"
# The address last: make run takes it as the sign that the window is there.
printf '%s\\n' $$ > {sh_quote(self.window_pid)}
printf '%s\\n' "$url" > {sh_quote(self.window_url)}
exec chromium "$@" >> {sh_quote(os.path.join(self.folder, "window.log"))} 2>&1
"""
        path = os.path.join(self.prefix, "drive_c", CHROME)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(script)
        os.chmod(path, 0o755)
        for stale in (self.window_pid, self.window_url):
            if os.path.exists(stale):
                os.unlink(stale)

    def close_window(self):
        """Ends the Chromium that the prefix's Chrome started, if it still runs."""
        try:
            with open(self.window_pid, encoding="utf-8") as f:
                pid = int(f.read().strip())
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                if b"chromium" not in f.read():
                    return
            os.kill(pid, signal.SIGTERM)
        except (OSError, ValueError):
            pass


def sh_quote(text):
    return "'" + text.replace("'", "'\\''") + "'"


class Program:
    """Vorlix.exe under Wine, in a session of its own so that Ctrl+C reaches only this script,
    which then ends it in order."""

    def __init__(self, demo, display, log):
        self.demo = demo
        self.display = display
        env = dict(demo.env(display), **demo.pc.env())
        args = ["wine", EXE] + ([] if display else ["--no-watch"])
        self.log = open(log, "ab")
        self.proc = subprocess.Popen(args, cwd=ROOT, env=env, stdin=subprocess.PIPE if not display else subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=self.log, start_new_session=True)
        self.lines = []
        self.got_line = threading.Condition()
        threading.Thread(target=self._read_output, daemon=True).start()

    def _read_output(self):
        for raw in self.proc.stdout:
            line = raw.decode("utf-8", "replace").rstrip("\r\n")
            self.log.write(raw)
            self.log.flush()
            with self.got_line:
                self.lines.append(line)
                self.got_line.notify_all()

    def address(self, seconds):
        """The address the program serves on: the line it prints with "--no-watch", or the one
        it hands to its window."""
        deadline = time.time() + seconds
        while time.time() < deadline:
            if self.display:
                try:
                    with open(self.demo.window_url, encoding="utf-8") as f:
                        url = f.read().strip()
                    if url:
                        return url
                except OSError:
                    pass
            else:
                with self.got_line:
                    for line in self.lines:
                        if line.startswith(ADDRESS_PREFIX):
                            return line[len(ADDRESS_PREFIX):].strip()
            if self.proc.poll() is not None:
                raise StepFailed(f"Vorlix.exe ended with status {self.proc.returncode} before it served")
            time.sleep(0.2)
        raise StepFailed(f"no address from Vorlix.exe within {seconds} s")

    def stop(self):
        """Enter for "--no-watch", as the program asks; the window closed otherwise."""
        if self.proc.poll() is None and not self.display:
            try:
                self.proc.stdin.write(b"\r\n")
                self.proc.stdin.flush()
            except OSError:
                pass
            try:
                self.proc.wait(timeout=15)
            except subprocess.TimeoutExpired:
                pass
        self.demo.close_window()


def tell(display, url):
    port = url.rstrip("/").rsplit(":", 1)[-1]
    if display:
        print(f"Окно Vorlix открывается в Chromium: {url}\n"
              "Программа закончит работу, когда окно закроют; Enter или Ctrl+C — остановить сразу.\n"
              f"The Vorlix window opens in Chromium: {url}\n"
              "The program ends when the window is closed; Enter or Ctrl+C stops it at once.", flush=True)
    else:
        print("Рабочего стола нет, поэтому окно не открывается.\n"
              f"Откройте в браузере: {url}  (с другой машины: ssh -L {port}:127.0.0.1:{port} <эта машина>)\n"
              "Остановить: Enter или Ctrl+C.\n"
              "No desktop, so no window opens.\n"
              f"Open in a browser: {url}  (from another machine: ssh -L {port}:127.0.0.1:{port} <this machine>)\n"
              "To stop: Enter or Ctrl+C.", flush=True)


def serve(program):
    """Waits for the program's own end, Enter, Ctrl+C or a termination signal. An input that
    ends (no terminal) is not a request to stop."""
    stop = threading.Event()

    def on_signal(signum, frame):
        stop.set()

    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, on_signal)

    def read_input():
        try:
            if sys.stdin.readline():
                stop.set()
        except (OSError, ValueError):
            pass

    threading.Thread(target=read_input, daemon=True).start()
    while not stop.is_set() and program.proc.poll() is None:
        stop.wait(0.5)
    return stop.is_set()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--fresh", action="store_true", help="start from a new demo PC")
    parser.add_argument("--since", type=float, default=time.time())
    parser.add_argument("--log", default=os.path.join(ROOT, "build", "logs", "run.log"))
    opts = parser.parse_args()
    os.makedirs(os.path.dirname(os.path.abspath(opts.log)), exist_ok=True)
    steps = Steps(opts.since, os.path.abspath(opts.log))
    demo = DemoPc(os.environ.get("VORLIX_DEMO_DIR") or os.path.join(ROOT, "build", "demo-pc"))
    shown = os.path.relpath(demo.folder, ROOT)
    display = bool(os.environ.get("DISPLAY") or os.environ.get("WAYLAND_DISPLAY"))

    try:
        if opts.fresh and os.path.exists(demo.folder):
            steps.run(f"removing the demo PC {shown} for a fresh one", demo.remove)
        steps.run("building the front-end and Vorlix.exe (the first time: a few minutes)",
                  lambda: steps.command(["scripts/build.sh", "windows-release"]))
        if not fixture_pc.prefix_ready(demo.prefix):
            steps.run(f"creating the demo PC's Wine prefix {shown}/wineprefix (once, about 20 s)",
                      lambda: demo.create_prefix(steps))
        if not os.path.exists(demo.seeded_marker):
            steps.run("putting the demo PC into it: RTX 3060, Ryzen 5 5600X, Steam on C: and S:, Epic, GOG, Xbox"
                      " and role-play launchers' games (once)", demo.seed)
        demo.write_chrome()

        def start():
            program = Program(demo, display, steps.log)
            return program, program.address(120)

        program, url = steps.run("starting Vorlix.exe under Wine", start)
        tell(display, url)
        stopped = serve(program)
        program.stop()
    except StepFailed as e:
        print(f"make run: {e}", file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        print("\nmake run: interrupted", file=sys.stderr)
        return 130
    finally:
        demo.close_window()
        demo.stop_wine()
    if stopped:
        print("Vorlix остановлен. / Vorlix stopped.")
        return 0
    code = program.proc.returncode
    print(f"Vorlix завершил работу (код {code}). / Vorlix has ended (status {code}).")
    return 0 if code == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
