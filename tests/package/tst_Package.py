"""Builds the Debian package the Debian way (dpkg-buildpackage on a copy of
the sources), runs lintian on it, unpacks it and checks what a user's system
gets: the files, the control fields and relations, the hardening of the
programs, the desktop entry and software centre entry (both validators, and
that they point at what the package holds), the manual pages and the menu
icons.

    tst_Package.py SOURCE_DIR VERSION
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET
import zlib

SOURCE, VERSION = sys.argv[1:3]
ICON_SIDES = [16, 32, 48, 64, 128, 256]
METAINFO = "usr/share/metainfo/example.korvane.qx57.metainfo.xml"
DESKTOP = "usr/share/applications/qx57.desktop"
COMPLETION = "usr/share/bash-completion/completions/qx57ctl"
EXPECTED_FILES = sorted(
    [
        "usr/bin/qx57",
        "usr/bin/qx57-sim",
        "usr/bin/qx57ctl",
        DESKTOP,
        METAINFO,
        COMPLETION,
        "usr/share/doc/qx57/changelog.Debian.gz",
        "usr/share/doc/qx57/copyright",
        "usr/share/icons/hicolor/scalable/apps/qx57.svg",
        "usr/share/lintian/overrides/qx57",
        "usr/share/man/man1/qx57.1.gz",
        "usr/share/man/man1/qx57-sim.1.gz",
        "usr/share/man/man1/qx57ctl.1.gz",
        "usr/libexec/qx57/qx57ctl-report",
    ]
    + [f"usr/share/icons/hicolor/{s}x{s}/apps/qx57.png" for s in ICON_SIDES]
)
UTF8 = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80")


def run(*args, **kw):
    return subprocess.run(args, capture_output=True, text=True, env=UTF8, **kw)


def section(page, title):
    """The text of a rendered manual page's section TITLE."""
    match = re.search(rf"(?ms)^{re.escape(title)}\n(.*?)(?=^\S)", page)
    assert match, f"no section {title}"
    return match.group(1)


def png_pixels(path):
    """(width, height, True when any pixel is not fully zero)."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is no PNG"
    width, height, depth, colour = struct.unpack(">IIBB", data[16:26])
    idat, pos = b"", 8
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos : pos + 8])
        if kind == b"IDAT":
            idat += data[pos + 8 : pos + 8 + length]
        pos += 12 + length
    raw = zlib.decompress(idat)
    # The filters map all-zero rows to zeros, so a picture with nothing drawn
    # is zeros apart from each row's filter byte.
    stride = len(raw) // height
    drawn = any(any(raw[r * stride + 1 : (r + 1) * stride]) for r in range(height))
    return width, height, drawn


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="qx57-package-")
        # dpkg-buildpackage builds inside the source tree and writes beside it.
        source = os.path.join(cls.tmp, "qx57-" + VERSION)
        shutil.copytree(
            SOURCE,
            source,
            symlinks=True,
            ignore=lambda d, names: [
                n for n in names if d == SOURCE and (n == ".git" or n.startswith(("build", "obj-")))
            ],
        )
        env = dict(UTF8, DEB_BUILD_OPTIONS=f"parallel={os.cpu_count()}")
        if shutil.which("ccache"):
            env["CMAKE_CXX_COMPILER_LAUNCHER"] = "ccache"
        made = subprocess.run(
            ["dpkg-buildpackage", "-b", "-us", "-uc"], cwd=source, capture_output=True, text=True, env=env
        )
        if made.returncode != 0:
            raise AssertionError("dpkg-buildpackage failed:\n" + (made.stdout + made.stderr)[-6000:])
        debs = [n for n in os.listdir(cls.tmp) if n.startswith("qx57_") and n.endswith(".deb")]
        assert len(debs) == 1, f"dpkg-buildpackage made {debs}"
        cls.deb_name = debs[0]
        cls.deb = os.path.join(cls.tmp, debs[0])
        cls.changes = os.path.join(cls.tmp, debs[0][: -len(".deb")] + ".changes")
        cls.root = os.path.join(cls.tmp, "root")
        subprocess.run(["dpkg-deb", "-x", cls.deb, cls.root], check=True)
        cls.arch = run("dpkg", "--print-architecture").stdout.strip()
        cls.debian_version = run("dpkg-parsechangelog", "-l", os.path.join(SOURCE, "debian/changelog"), "-S", "Version").stdout.strip()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def path(self, relative):
        return os.path.join(self.root, relative)

    def field(self, name):
        return run("dpkg-deb", "-f", self.deb, name).stdout.strip()

    def desktop_entry(self):
        entry = {}
        with open(self.path(DESKTOP), encoding="utf-8") as f:
            for line in f:
                key, sep, value = line.rstrip("\n").partition("=")
                if sep and not line.startswith("#"):
                    entry[key] = value
        return entry

    def test_files_and_control_fields(self):
        found = sorted(
            os.path.relpath(os.path.join(d, n), self.root)
            for d, _, names in os.walk(self.root)
            for n in names
        )
        self.assertEqual(found, EXPECTED_FILES)
        for program in ("usr/bin/qx57", "usr/bin/qx57-sim", "usr/bin/qx57ctl"):
            self.assertTrue(os.access(self.path(program), os.X_OK), program)

        # The upstream version is the build's, with a Debian revision.
        self.assertRegex(self.debian_version, rf"^{re.escape(VERSION)}-\d+$")
        self.assertEqual(self.deb_name, f"qx57_{self.debian_version}_{self.arch}.deb")
        self.assertEqual(self.field("Package"), "qx57")
        self.assertEqual(self.field("Version"), self.debian_version)
        self.assertEqual(self.field("Architecture"), self.arch)
        self.assertEqual(self.field("Section"), "electronics")
        self.assertEqual(self.field("Homepage"), "http://www.korvane.example/")
        self.assertRegex(self.field("Maintainer"), r"^[^<>]+ <[^@\s]+@[^>\s]+>$")
        description = self.field("Description").splitlines()
        self.assertGreater(len(description), 2, "a synopsis and a long description")
        self.assertNotEqual(description[1].strip(), description[0].strip(), "synopsis said twice")
        # dpkg-shlibdeps names the Qt libraries the binaries really link.
        depends = [d.strip() for d in self.field("Depends").split(",")]
        for library in ("libc6", "libqt6core6", "libqt6widgets6", "libqt6serialport6", "libqt6svg6",
                        "libqt6sql6", "libqt6printsupport6"):
            self.assertTrue(any(re.match(rf"{re.escape(library)}(\s|$)", d) for d in depends), depends)
        # Without a CJK font every text of the window is an empty box.
        self.assertIn("fonts-noto-cjk | fonts-wqy-microhei | fonts-wqy-zenhei | fonts-arphic-uming", depends)
        # The record store: Qt's SQLite driver is a plugin no library links,
        # and its PostgreSQL driver serves a shared store where there is one.
        self.assertIn("libqt6sql6-sqlite", depends)
        # A face for the characters beyond the CJK faces' plane (the report's
        # fallback), and the shared store's driver.
        self.assertEqual(self.field("Recommends"), "fonts-hanazono, libqt6sql6-psql")
        self.assertEqual(self.field("Suggests"), "qt6-wayland")

    def test_lintian_pedantic_finds_no_error_or_warning(self):
        checked = run("lintian", "--pedantic", "--info", "--display-level", ">=pedantic", self.changes)
        tags = [line for line in checked.stdout.splitlines() if re.match(r"^[EWIPX]: ", line)]
        self.assertEqual([t for t in tags if t[0] in "EW"], [], checked.stdout + checked.stderr)
        # Each tag left is explained in debian/ (the overrides or README.source).
        explained = ""
        for name in ("qx57.lintian-overrides", "README.source"):
            path = os.path.join(SOURCE, "debian", name)
            if os.path.isfile(path):
                with open(path, encoding="utf-8") as f:
                    explained += f.read()
        for tag in tags:
            name = tag.split()[2]
            self.assertIn(name, explained, f"{tag} is not explained in debian/")

    def test_programs_are_hardened(self):
        for program in ("usr/bin/qx57", "usr/bin/qx57-sim", "usr/bin/qx57ctl",
                        "usr/libexec/qx57/qx57ctl-report"):
            with self.subTest(program=program):
                headers = run("readelf", "-lW", self.path(program)).stdout
                dynamic = run("readelf", "-dW", self.path(program)).stdout
                symbols = run("readelf", "--dyn-syms", "-W", self.path(program)).stdout
                self.assertIn("GNU_RELRO", headers)
                self.assertRegex(dynamic, r"\(FLAGS\)\s.*BIND_NOW")
                self.assertIn("DYN (Position-Independent Executable", run("readelf", "-hW", self.path(program)).stdout)
                self.assertIn("__stack_chk_fail", symbols)
                # qx57ctl calls no C library function that has a checked
                # variant (its override in debian/ says so): nothing to see.
                if "qx57ctl" not in program:
                    self.assertRegex(symbols, r"__\w+_chk@", "fortified functions")

    def test_desktop_entry_and_metainfo_validate_and_point_at_the_package(self):
        # Hints count too: one is a menu entry outside every main category.
        checked = run("desktop-file-validate", self.path(DESKTOP))
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        self.assertEqual(checked.stdout + checked.stderr, "")
        checked = run("appstreamcli", "validate", "--no-net", self.path(METAINFO))
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)

        entry = self.desktop_entry()
        # The default in English, Simplified Chinese beside it.
        for key in ("Name", "GenericName", "Comment", "Keywords"):
            with self.subTest(key=key):
                self.assertRegex(entry[key], r"^[\x20-\x7e]+$", "the default is English")
                self.assertRegex(entry[f"{key}[zh_CN]"], r"[\u4e00-\u9fff]")
        self.assertTrue(os.path.isfile(self.path("usr/bin/" + entry["Exec"].split()[0])), entry["Exec"])
        for side in ICON_SIDES:
            self.assertTrue(
                os.path.isfile(self.path(f"usr/share/icons/hicolor/{side}x{side}/apps/{entry['Icon']}.png"))
            )

        component = ET.parse(self.path(METAINFO)).getroot()
        lang = "{http://www.w3.org/XML/1998/namespace}lang"
        names = {n.get(lang): n.text for n in component.findall("name")}
        self.assertIn(None, names)
        self.assertIn("en", names)
        self.assertRegex(names[None], r"[\u4e00-\u9fff]", "the untranslated name is Chinese")
        summaries = {s.get(lang) for s in component.findall("summary")}
        self.assertEqual(summaries, {None, "en"})
        self.assertEqual(component.find("launchable").text, os.path.basename(DESKTOP))
        for binary in component.findall("provides/binary"):
            self.assertTrue(os.path.isfile(self.path("usr/bin/" + binary.text)), binary.text)
        self.assertEqual(component.find("releases/release").get("version"), VERSION)

    def test_manual_pages_render(self):
        for program in ("qx57", "qx57-sim", "qx57ctl"):
            with self.subTest(program=program):
                shown = run("man", "--warnings", "-l", self.path(f"usr/share/man/man1/{program}.1.gz"))
                self.assertEqual(shown.returncode, 0, shown.stderr)
                self.assertEqual(shown.stderr, "", "groff warnings")
                self.assertRegex(shown.stdout, rf"NAME\n\s+{re.escape(program)}\s+-\s+\w")
                self.assertIn(VERSION, shown.stdout)
                # Every option the program's own help lists is documented.
                helped = run(self.path(f"usr/bin/{program}"), "--help")
                self.assertEqual(helped.returncode, 0, helped.stderr)
                options = set(re.findall(r"(?<![\w-])--[a-z0-9][a-z0-9-]*", helped.stdout))
                self.assertIn("--version", options)
                for option in sorted(options):
                    documented = re.search(rf"(?<![\w-]){re.escape(option)}(?![\w-])", shown.stdout)
                    self.assertTrue(documented, f"{option} is missing from the manual page")
                if program == "qx57":
                    self.assertIn("QX57_PORTS", shown.stdout)
                    self.assertIn("qx57/qx57.ini", shown.stdout)
                    exit_status = section(shown.stdout, "EXIT STATUS")
                    for status in ("0", "1", "2"):
                        self.assertRegex(exit_status, rf"(?m)^\s+{status}\s")
                elif program == "qx57ctl":
                    # The exit status table, one row per code.
                    for code, meaning in (("0", "success"), ("1", "refused"), ("2", "usage"),
                                          ("3", "no answer"), ("4", "port error")):
                        self.assertRegex(shown.stdout, rf"\n\s+{code}\s+[^\n]*{meaning}")
                    self.assertIn("QX57_PORTS", shown.stdout)
                else:
                    # The fault words, as --help lists them.
                    listed = helped.stdout.split("故障词", 1)[1].split("\n\n", 1)[0]
                    words = re.findall(r"(?m)^  ([a-z][\w=-]*)\s", listed)
                    self.assertIn("adapter-echo", words)
                    self.assertIn("flood=N", words)
                    faults = section(shown.stdout, "FAULTS")
                    for word in words:
                        self.assertRegex(faults, rf"(?m)^\s+{re.escape(word)}(\s|$)", f"{word} is missing")

    def test_bash_completes_qx57ctl(self):
        """The completion bash-completion loads for qx57ctl, run against the
        packaged program as bash calls it."""
        env = dict(UTF8, PATH=self.path("usr/bin") + ":" + os.environ["PATH"], QX57_PORTS="/dev/null")
        script = 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _qx57ctl; printf "%s\\n" "${COMPREPLY[@]}"'
        for words, offered in (
            (["qx57ctl", "re"], ["read", "records", "report"]),
            (["qx57ctl", "read", "module"], ["module-temp"]),
            (["qx57ctl", "--port", "CO"], ["COM1"]),
        ):
            with self.subTest(words=words):
                done = subprocess.run(
                    ["bash", "--norc", "-c", script, "bash", self.path(COMPLETION), *words],
                    capture_output=True, text=True, env=env,
                )
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(done.stdout.split(), offered)

    def test_menu_icons_have_their_sizes_and_a_picture(self):
        for side in ICON_SIDES:
            with self.subTest(side=side):
                width, height, drawn = png_pixels(self.path(f"usr/share/icons/hicolor/{side}x{side}/apps/qx57.png"))
                self.assertEqual((width, height), (side, side))
                self.assertTrue(drawn, "the icon is blank")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
