#!/usr/bin/python3
"""Windows programs under Wine against virtual modules on Linux.

Each module (qx57-sim) runs on a pseudo-terminal whose link is a COM port of
the Wine prefix (dosdevices/comN), entered in the system's serial device map
as Windows lists its ports. As a command:

    wine_sim.py --sim SIM --prefix WINEPREFIX --port COM7:9600 [--port ...] -- PROGRAM ARGS...

runs PROGRAM under Wine with the modules named in QX57_TEST_PORTS
("COM7=<control file>,..."; the control file as a Windows path) and ends
with its exit status. The modules stop when it ends.
"""
import argparse
import os
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

SERIALCOMM = r"HKLM\HARDWARE\DEVICEMAP\SERIALCOMM"


def windows_path(path):
    """A Linux path as a Windows program under Wine names it."""
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


def wine_env(prefix):
    env = dict(os.environ)
    env.update(WINEPREFIX=str(prefix), WINEDEBUG="-all")
    return env


def wine(prefix, *args, **kwargs):
    return subprocess.run(["wine", *args], env=wine_env(prefix), **kwargs)


class Module:
    """One virtual module on COM port `com` of the Wine prefix."""

    def __init__(self, sim, prefix, com, baud, folder, extra=()):
        self.com = com.upper()
        self.prefix = Path(prefix)
        self.control = Path(folder) / f"control-{self.com}"
        self.control.write_text("")
        self.link = self.prefix / "dosdevices" / self.com.lower()
        # As Windows lists the port of a driver that has started. (This
        # also has Wine's services up, which would put their own link to a
        # serial device of this machine in place of the module's.)
        wine(self.prefix, "reg", "add", SERIALCOMM, "/v", rf"\Device\qx57{self.com}",
             "/d", self.com, "/f", stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
             check=True)
        if self.link.is_symlink():
            self.link.unlink()
        self.log = open(Path(folder) / f"sim-{self.com}.log", "w+")
        self.process = subprocess.Popen(
            [sim, "--link", str(self.link), "--baud", str(baud), "--no-drift",
             "--control", str(self.control), *extra],
            stdout=self.log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 10
        while not self.link.exists():
            if time.monotonic() > deadline or self.process.poll() is not None:
                raise RuntimeError(f"qx57-sim did not make {self.link}")
            time.sleep(0.05)

    def set_faults(self, words):
        part = self.control.with_suffix(".part")
        part.write_text(words)
        part.replace(self.control)

    def heard(self):
        """What the module has logged so far."""
        self.log.flush()
        return Path(self.log.name).read_text(errors="replace")

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()
        wine(self.prefix, "reg", "delete", SERIALCOMM, "/v", rf"\Device\qx57{self.com}", "/f",
             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sim", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--port", action="append", default=[], help="COMn:BAUD")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    modules = []
    with tempfile.TemporaryDirectory(prefix="qx57-wine-") as folder:
        try:
            for entry in args.port:
                com, baud = entry.split(":")
                modules.append(Module(args.sim, args.prefix, com, baud, folder))
            env = wine_env(args.prefix)
            env["QX57_TEST_PORTS"] = ",".join(
                f"{m.com}={windows_path(m.control)}" for m in modules)
            status = subprocess.run(["wine", *command], env=env).returncode
        finally:
            for module in modules:
                module.stop()
    return status


if __name__ == "__main__":
    sys.exit(main())
