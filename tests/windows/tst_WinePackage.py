#!/usr/bin/python3
"""The zip and the installer that scripts/windows packs, under Wine: the zip
unpacked into a fresh folder runs there (no DLL missing, the window opens),
holds the programs, their DLLs and plugins and nothing else, the read-me and
the licences; the installer installs silently (/S) with its Start-menu entry
and uninstaller, and the uninstaller removes it all again silently. Runs on
an X server (xvfb-run).
"""
import argparse
import subprocess
import sys
import tempfile
import time
import zipfile
from pathlib import Path

here = Path(__file__).resolve().parent
sys.path[:0] = [str(here), str(here.parent / "support" / "python")]
from checks import summary, verify  # noqa: E402
from wine_sim import wine_env  # noqa: E402

def run(env, *args, timeout=120):
    return subprocess.run(["wine", *args], env=env, capture_output=True, text=True,
                          timeout=timeout)


def window_opens(env, exe):
    """Starts the window and waits for the splash: Qt finds its platform."""
    trace = dict(env, WINEQT_LOGGING_RULES="qx57.windows.debug=true",
                 WINEQT_MESSAGE_PATTERN="%{category}: %{message}", WINEQT_FORCE_STDERR_LOGGING="1")
    process = subprocess.Popen(["wine", str(exe)], env=trace, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, text=True)
    output = ""
    deadline = time.monotonic() + 120
    try:
        while time.monotonic() < deadline and "shown frmSplash" not in output:
            line = process.stdout.readline()
            if not line:
                break
            output += line
    finally:
        run(env, "taskkill", "/im", exe.name)
        try:
            process.wait(30)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    # Qt traces a window it could not make as shown too.
    return "shown frmSplash" in output and "Failed to create platform window" not in output, output


# What the programs load, and nothing else of Qt (no Test): the record file's
# SQLite driver, and the offscreen platform for qx57ctl-report without a
# desktop.
EXPECTED_BINARIES = {
    "qx57.exe", "qx57ctl.exe", "qx57ctl-report.exe", "Qt6Core.dll", "Qt6Gui.dll",
    "Qt6Widgets.dll", "Qt6Sql.dll", "Qt6PrintSupport.dll", "libgcc_s_seh-1.dll", "libstdc++-6.dll", "libwinpthread-1.dll",
    "platforms/qwindows.dll", "platforms/qoffscreen.dll", "styles/qwindowsvistastyle.dll",
    "sqldrivers/qsqlite.dll",
}


def test_zip(env, build, version):
    zip_path = build / f"qx57-{version}-win64.zip"
    with zipfile.ZipFile(zip_path) as archive:
        names = {n.split("/", 1)[1] for n in archive.namelist() if not n.endswith("/")}
    binaries = {n for n in names if n.endswith((".exe", ".dll"))}
    verify("the zip holds exactly the programs and what they load", binaries == EXPECTED_BINARIES,
          f"extra {binaries - EXPECTED_BINARIES}, missing {EXPECTED_BINARIES - binaries}")
    verify("the zip has the read-me and the LGPL",
          {"README.txt", "licenses/NOTICE.txt", "licenses/LGPL-3.0-only.txt"} <= names, str(sorted(names)))

    with tempfile.TemporaryDirectory(prefix="qx57-unzipped-") as folder:
        with zipfile.ZipFile(zip_path) as archive:
            archive.extractall(folder)
        root = Path(folder) / f"qx57-{version}"
        notice = (root / "licenses" / "NOTICE.txt").read_text(encoding="utf-8-sig")
        verify("the notice names the LGPL and the Debian source package",
              "qt6-base_" in notice and "LGPL" in notice, notice)
        r = run(env, str(root / "qx57ctl.exe"), "--version")
        verify("qx57ctl.exe runs from the unpacked folder",
              r.returncode == 0 and f"qx57ctl {version}" in r.stdout, r.stdout + r.stderr)
        r = run(env, str(root / "qx57ctl.exe"), "--port", "COM9", "read", "temps")
        verify("and reaches its port layer", r.returncode == 4, r.stdout + r.stderr)
        opened, output = window_opens(env, root / "qx57.exe")
        verify("qx57.exe opens its window from the unpacked folder", opened, output)


def test_installer(env, prefix, build, version):
    setup = build / f"qx57-{version}-setup.exe"
    r = run(env, str(setup), "/S", timeout=300)
    verify("the installer runs silently", r.returncode == 0, r.stdout + r.stderr)
    folder = prefix / "drive_c" / "Program Files" / "QX57"
    verify("the programs and the uninstaller are installed",
          (folder / "qx57.exe").is_file() and (folder / "uninstall.exe").is_file(), str(list(folder.glob("*"))))
    menus = list((prefix / "drive_c").glob("**/Start Menu/Programs/QX57 调试软件.lnk"))
    verify("the Start menu has \"QX57 调试软件\"", len(menus) == 1, str(menus))
    r = run(env, "reg", "query", r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\QX57")
    verify("Windows knows the uninstaller", r.returncode == 0 and "QX57" in r.stdout,
          r.stdout + r.stderr)
    r = run(env, str(folder / "qx57ctl.exe"), "--version")
    verify("the installed qx57ctl.exe runs", r.returncode == 0 and version in r.stdout,
          r.stdout + r.stderr)

    # The uninstaller copies itself away and returns at once; it is done
    # when the folder has gone.
    r = run(env, str(folder / "uninstall.exe"), "/S")
    deadline = time.monotonic() + 120
    while folder.exists() and time.monotonic() < deadline:
        time.sleep(0.5)
    verify("the uninstaller removes the programs", not folder.exists(),
          str(list(folder.glob("**/*"))) if folder.exists() else "")
    verify("and the Start-menu entry",
           not any((prefix / "drive_c").glob("**/Start Menu/Programs/QX57 调试软件.lnk")))
    r = run(env, "reg", "query", r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\QX57")
    verify("and its registration", r.returncode != 0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--version", required=True)
    args = parser.parse_args()
    build = Path(args.build)
    if not (build / f"qx57-{args.version}-win64.zip").exists():
        print("no zip: scripts/windows packs it")
        return 77
    env = wine_env(args.prefix)
    wm = subprocess.Popen(["openbox", "--sm-disable"], stderr=subprocess.DEVNULL)
    try:
        test_zip(env, build, args.version)
        test_installer(env, Path(args.prefix), build, args.version)
    finally:
        wm.terminate()
        wm.wait()
    return summary()


if __name__ == "__main__":
    sys.exit(main())
