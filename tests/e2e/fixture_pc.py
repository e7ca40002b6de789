#!/usr/bin/env python3
"""The fixture PC in a Wine prefix: the hardware of fixture (a) (an RTX 3060 and a Ryzen 5
5600X), its drivers and Windows Update's driver updates answered by the stub PowerShell, the
NVIDIA driver's settings through the project's fake nvapi64.dll, a Steam installation with a
second library on drive S:, and the other launchers' games.

The Windows end-to-end and browser tests put it into their prefix and take it out again;
`make run` puts it once into the demo PC's own prefix and keeps it there:

    pc = FixturePc(prefix, s_drive_folder, stub_folder)
    pc.install(wine_env(prefix))
    subprocess.Popen(["wine", "Vorlix.exe", ...], env=dict(wine_env(prefix), **pc.env()))
"""
import json
import os
import shutil
import subprocess
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FIXTURES = os.path.join(ROOT, "tests", "win", "fixtures")
STUB_BIN = os.path.join(ROOT, "build", "windows", "tests", "win", "stubs")
# The project's fake nvapi64.dll: the RTX 3060's driver settings, kept in the stub folder's
# nvapi.txt (a driver that refuses the ultra low-latency switches).
FAKE_NVAPI_BIN = os.path.join(ROOT, "build", "windows", "tests", "win", "fake_nvapi")
CS2_VIDEO = b"\r\n".join([
    b'"video.cfg"', b"{", b'\t"Version"\t\t"15"', b'\t"setting.defaultres"\t\t"1280"',
    b'\t"setting.defaultresheight"\t\t"960"', b'\t"setting.aspectratiomode"\t\t"0"',
    b'\t"setting.fullscreen"\t\t"1"', b'\t"setting.refreshrate_numerator"\t\t"144"',
    b'\t"setting.msaa_samples"\t\t"2"', b'\t"setting.mat_vsync"\t\t"1"',
    b'\t"setting.videocfg_shadow_quality"\t\t"0"', b'\t"setting.r_low_latency"\t\t"0"', b"}", b""])
# Wine's own adapter is subkey 0000, so 0001 is free for the fixture's card.
GPU_CLASS_KEY = "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e968-e325-11ce-bfc1-08002be10318}\\0001"


def win_path(unix):
    """A Linux path as Wine sees it through its Z: drive."""
    return "Z:" + os.path.abspath(unix).replace("/", "\\")


def wine_env(prefix, **extra):
    """Wine without Mono or Gecko installers and without debug output, on `prefix`."""
    env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
    env.update(extra)
    return env


def reg(env, *args):
    """Wine's own reg.exe: (exit code, standard output)."""
    # Into a file, not a pipe: the first Wine program of a prefix whose wineserver is already
    # up starts the system processes, which inherit its output and hold a pipe open as long
    # as that server runs.
    with tempfile.TemporaryFile() as out:
        code = subprocess.run(["wine", "reg", *args], env=env, stdin=subprocess.DEVNULL, stdout=out,
                              stderr=subprocess.DEVNULL, timeout=60).returncode
        out.seek(0)
        return code, out.read().decode("utf-8", "replace")


def prefix_ready(prefix):
    return os.path.isfile(os.path.join(prefix, ".update-timestamp")) and \
        os.path.exists(os.path.join(prefix, "drive_c", "windows", "system32", "cmd.exe"))


class FixturePc:
    """The fixture PC's files, drive and keys in `prefix`. Drive S: is the folder `s_drive`
    and the stub PowerShell answers from `stub_dir` (where it also logs its calls)."""

    def __init__(self, prefix, s_drive, stub_dir):
        self.prefix = os.path.abspath(prefix)
        self.s_drive = os.path.abspath(s_drive)
        self.stub_dir = os.path.abspath(stub_dir)
        self.drive_c = os.path.join(self.prefix, "drive_c")
        self.s_link = os.path.join(self.prefix, "dosdevices", "s:")
        self.steam_dir = os.path.join(self.drive_c, "Program Files (x86)", "Steam")

    def _local_appdata(self):
        users = [u for u in os.listdir(os.path.join(self.drive_c, "users")) if u != "Public"]
        return os.path.join(self.drive_c, "users", users[0], "AppData", "Local")

    def install(self, env):
        """Copies everything in; `env` is the Wine environment of the prefix. Running it again
        over an installed PC changes nothing."""
        shutil.copytree(os.path.join(FIXTURES, "steam", "C", "Program Files (x86)", "Steam"), self.steam_dir,
                        dirs_exist_ok=True)
        shutil.copytree(os.path.join(FIXTURES, "steam", "S"), self.s_drive, dirs_exist_ok=True)
        # CS2's video config in the Steam account's folder: 4:3 at 1280×960, not the pro values.
        cfg = os.path.join(self.steam_dir, "userdata", "123456789", "730", "local", "cfg")
        os.makedirs(cfg, exist_ok=True)
        with open(os.path.join(cfg, "cs2_video.txt"), "wb") as f:
            f.write(CS2_VIDEO)
        if os.path.islink(self.s_link):
            os.unlink(self.s_link)
        os.symlink(self.s_drive, self.s_link)
        shutil.copytree(os.path.join(FIXTURES, "libraries", "C"), self.drive_c, dirs_exist_ok=True)
        shutil.copytree(os.path.join(FIXTURES, "libraries", "LOCALAPPDATA"), self._local_appdata(), dirs_exist_ok=True)
        for reg_file in (os.path.join(FIXTURES, "steam", "registry.reg"), os.path.join(FIXTURES, "libraries", "registry.reg")):
            code, _ = reg(env, "import", win_path(reg_file))
            if code != 0:
                raise RuntimeError(f"reg import {reg_file} failed with status {code}")
        os.makedirs(self.stub_dir, exist_ok=True)
        hardware = os.path.join(FIXTURES, "hardware", "a")
        for name in os.listdir(hardware):
            shutil.copy(os.path.join(hardware, name), self.stub_dir)
        # A GUI program's start under Wine rewrites the display adapters' class key and drops
        # subkeys it does not know, so the card's key goes in when the program's first
        # PowerShell query (the processor) runs, before the key is read.
        with open(os.path.join(hardware, "powershell.json"), encoding="utf-8") as f:
            rules = json.load(f)
        for rule in rules:
            if "Win32_Processor" in rule["match"]:
                rule["run"] = "reg import " + win_path(os.path.join(hardware, "gpu_class.reg"))
        with open(os.path.join(self.stub_dir, "powershell.json"), "w", encoding="utf-8") as f:
            json.dump(rules, f)

    def env(self):
        """What the program's environment needs: the stub tools first on the Wine PATH, then
        the fake NVIDIA driver library, which the program loads by name."""
        return {"WINEPATH": win_path(STUB_BIN) + ";" + win_path(FAKE_NVAPI_BIN), "VORLIX_STUB_DIR": win_path(self.stub_dir),
                "VORLIX_FAKE_NVAPI": win_path(os.path.join(self.stub_dir, "nvapi.txt"))}

    def remove(self, env):
        """Takes the PC out of the prefix again, so that other tests of it see a plain one."""
        reg(env, "delete", GPU_CLASS_KEY, "/f")
        reg(env, "delete", "HKCU\\Software\\Valve", "/f")
        if os.path.islink(self.s_link):
            os.unlink(self.s_link)
        local = self._local_appdata()
        for d in (self.s_drive, self.stub_dir, self.steam_dir, os.path.join(self.drive_c, "Epic Games"),
                  os.path.join(self.drive_c, "XboxGames"), os.path.join(self.drive_c, "VorlixFixtures"),
                  os.path.join(self.drive_c, "ProgramData", "Epic"), os.path.join(local, "FiveM")):
            shutil.rmtree(d, ignore_errors=True)
