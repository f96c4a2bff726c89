#!/usr/bin/python3
"""qx57ctl.exe and qx57.exe under Wine against the virtual module on COM1,
as a technician runs them on Windows: read, set with read-back, apply, the
exit codes of no answer and of a missing port, Ctrl+C; the window starts
with its splash, opens COM1, reads channel 1, and closes at the end of the
session and on WM_CLOSE. Runs on an X server (xvfb-run) with a Wine prefix
of the build's own. A screenshot of the window is left in --out.
"""
import argparse
import json
import os
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

here = Path(__file__).resolve().parent
sys.path[:0] = [str(here), str(here.parent / "support" / "python")]
from checks import summary, verify  # noqa: E402
from wine_sim import Module, wine_env, windows_path  # noqa: E402

class Tool:
    def __init__(self, args):
        self.bin = Path(args.bin)
        self.prefix = Path(args.prefix)
        self.env = wine_env(self.prefix)

    def ctl(self, *words, timeout=60):
        return subprocess.run(["wine", str(self.bin / "qx57ctl.exe"), *words], env=self.env,
                              capture_output=True, text=True, timeout=timeout)

    def start_ctl(self, *words):
        return subprocess.Popen(["wine", str(self.bin / "qx57ctl.exe"), *words], env=self.env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    def settings_file(self):
        """qx57.ini under %APPDATA% of the prefix's user."""
        users = [p for p in (self.prefix / "drive_c" / "users").iterdir()
                 if p.name not in ("Public", "public")]
        return users[0] / "AppData" / "Roaming" / "qx57" / "qx57.ini"


def read_lines_until(stream, wanted, seconds):
    """Lines of a running program's stream until one holds `wanted`."""
    seen = []
    deadline = time.monotonic() + seconds
    # The raw pipe: a text stream that is not blocking fails on an empty one.
    fd = stream.fileno()
    os.set_blocking(fd, False)
    pending = ""
    while time.monotonic() < deadline:
        try:
            chunk = os.read(fd, 4096).decode("utf-8", errors="replace")
        except BlockingIOError:
            chunk = ""
        if chunk:
            pending += chunk
            *lines, pending = pending.split("\n")
            seen += lines
            if any(wanted in line for line in lines):
                return True, seen
        else:
            time.sleep(0.05)
    return False, seen + [pending]


def test_ctl(tool, module):
    r = tool.ctl("--port", "COM1", "read", "all")
    verify("read all",
          r.returncode == 0 and "25.3" in r.stdout and "26.8" in r.stdout and "31.5" in r.stdout, r.stdout + r.stderr)

    r = tool.ctl("--port", "COM1", "--json", "read", "temps")
    values = json.loads(r.stdout) if r.returncode == 0 and r.stdout.strip() else {}
    verify("read temps as JSON",
           values == {"ch1": 25.3, "ch2": 26.8, "ch1_range": "ok", "ch2_range": "ok"},
           r.stdout + r.stderr)

    r = tool.ctl("--port", "COM1", "set", "ch1-type", "J")
    verify("set with read-back", r.returncode == 0 and "读回 J" in r.stdout, r.stdout + r.stderr)
    verify("the module heard the write",
           "收到 00 06 02 58 00 01" in module.heard(), module.heard()[-2000:])

    with tempfile.TemporaryDirectory() as folder:
        profile = Path(folder) / "tray.ini"
        profile.write_text("[module]\ntype1=K\ntype2=J\noffset1=0\noffset2=0\n")
        r = tool.ctl("--port", "COM1", "apply", windows_path(profile))
        verify("apply a profile", r.returncode == 0 and "OK" in r.stdout, r.stdout + r.stderr)
    r = tool.ctl("--port", "COM1", "--json", "read", "all")
    verify("the profile is in the module",
          r.returncode == 0 and '"ch2_type":"J"' in r.stdout.replace(" ", ""), r.stdout + r.stderr)

    module.set_faults("silent")
    time.sleep(0.5)
    r = tool.ctl("--port", "COM1", "read", "temps")
    verify("no answer ends with status 3", r.returncode == 3,
          f"status {r.returncode}\n{r.stdout}{r.stderr}")
    module.set_faults("")
    time.sleep(0.5)

    r = tool.ctl("--port", "COM9", "read", "temps")
    verify("a missing port ends with status 4", r.returncode == 4 and "COM9" in r.stderr,
          f"status {r.returncode}\n{r.stdout}{r.stderr}")

    # Ctrl+C: Wine hands the terminal's SIGINT to the console control handler.
    watch = tool.start_ctl("--port", "COM1", "watch", "--interval", "1")
    got, lines = read_lines_until(watch.stdout, "26.8", 30)
    verify("watch reads", got, "\n".join(lines) + watch.stderr.read() if not got else "")
    watch.send_signal(signal.SIGINT)
    try:
        status = watch.wait(20)
    except subprocess.TimeoutExpired:
        watch.kill()
        status = None
    verify("Ctrl+C ends watch with status 0", status == 0, f"status {status}")


# What Qt logs when the system refuses it a window.
NO_WINDOW = "Failed to create platform window"


class Window:
    """qx57.exe with the read hand loaded, its window trace on stderr."""

    def __init__(self, tool, plugins, log_path):
        env = dict(tool.env)
        env.update(WINEQT_QPA_GENERIC_PLUGINS="qx57readdriver",
                   WINEQT_PLUGIN_PATH=windows_path(plugins),
                   QX57_READDRIVER_READ="Command8:CH1",
                   WINEQT_LOGGING_RULES="qx57.*.debug=true",
                   WINEQT_MESSAGE_PATTERN="%{category}: %{message}",
                   WINEQT_FORCE_STDERR_LOGGING="1")
        self.log = open(log_path, "w+")
        self.process = subprocess.Popen(["wine", str(tool.bin / "qx57.exe")], env=env,
                                        stdout=self.log, stderr=subprocess.STDOUT)

    def trace(self):
        self.log.flush()
        return Path(self.log.name).read_text(errors="replace")

    def wait_for(self, text, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if text in self.trace():
                return True
            if self.process.poll() is not None:
                return text in self.trace()
            time.sleep(0.2)
        return False

    def wait_end(self, seconds):
        try:
            return self.process.wait(seconds)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            return None


def test_window(tool, plugins, out):
    # COM1 at the module's 9600 Bd (list positions 0 and 5), as a technician
    # left it last time.
    ini = tool.settings_file()
    ini.parent.mkdir(parents=True, exist_ok=True)
    ini.write_text("[Config]\r\nComPort=0\r\nBaudrate=5\r\n")
    wm = subprocess.Popen(["openbox", "--sm-disable"], stderr=subprocess.DEVNULL)
    try:
        window = Window(tool, plugins, out / "wine-window.log")
        # Qt traces a window it could not make as shown too: the system's
        # refusal is what tells.
        verify("the splash shows",
               window.wait_for("shown frmSplash", 120) and NO_WINDOW not in window.trace(),
               window.trace())
        verify("the main window shows", window.wait_for("shown frmMain", 60), window.trace())
        read = window.wait_for("read CH1=", 60)
        verify("the window opens COM1 and reads channel 1",
              read and "readCH1=25.3" in window.trace().replace(" ", ""), window.trace())
        time.sleep(1)
        subprocess.run(["import", "-window", "root", str(out / "wine-main-window.png")],
                       check=False)
        # Log-off: Windows sends WM_ENDSESSION to every window.
        wine_end = subprocess.run(["wine", "wineboot", "--end-session"], env=tool.env,
                                  capture_output=True, timeout=120)
        status = window.wait_end(60)
        # Once every window has handled WM_ENDSESSION, wineboot ends the
        # processes left, as Windows may (Wine's launcher then dies of
        # SIGKILL): the window must have closed by then.
        verify("the end of the session closes the window",
               status in (0, -signal.SIGKILL) and "hidden frmMain" in window.trace(),
               f"status {status}, wineboot {wine_end.returncode}\n{window.trace()}")

        # WM_CLOSE, as taskkill sends it without /F.
        window = Window(tool, plugins, out / "wine-window-close.log")
        verify("the window reads again", window.wait_for("read CH1=", 120), window.trace())
        subprocess.run(["wine", "taskkill", "/im", "qx57.exe"], env=tool.env,
                       capture_output=True, timeout=60)
        status = window.wait_end(60)
        verify("WM_CLOSE closes the window with status 0",
              status == 0 and "hidden frmMain" in window.trace(), f"status {status}\n{window.trace()}")
    finally:
        wm.terminate()
        wm.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sim", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--bin", required=True)
    parser.add_argument("--plugins", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    tool = Tool(args)
    out = Path(args.out)
    out.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="qx57-wine-") as folder:
        module = Module(args.sim, args.prefix, "COM1", 9600, folder)
        try:
            test_ctl(tool, module)
            test_window(tool, Path(args.plugins), out)
        finally:
            module.stop()
    return summary()


if __name__ == "__main__":
    sys.exit(main())
