"""Builds the Debian package from a configured build folder, unpacks it and
checks what a user's system gets: the files, the control fields, the desktop
entry and software centre entry (both validators, and that they point at what
the package holds), the manual pages and the menu icons.

    tst_Package.py BUILD_DIR VERSION QX57_SIM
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

BUILD, VERSION, SIM = sys.argv[1:4]
ICON_SIDES = [16, 32, 48, 64, 128, 256]
METAINFO = "usr/share/metainfo/example.korvane.qx57.metainfo.xml"
DESKTOP = "usr/share/applications/qx57.desktop"
EXPECTED_FILES = sorted(
    [
        "usr/bin/qx57",
        "usr/bin/qx57-sim",
        "usr/bin/qx57ctl",
        DESKTOP,
        METAINFO,
        "usr/share/doc/qx57/copyright",
        "usr/share/icons/hicolor/scalable/apps/qx57.svg",
        "usr/share/man/man1/qx57.1.gz",
        "usr/share/man/man1/qx57-sim.1.gz",
        "usr/share/man/man1/qx57ctl.1.gz",
    ]
    + [f"usr/share/icons/hicolor/{s}x{s}/apps/qx57.png" for s in ICON_SIDES]
)
UTF8 = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80")


def run(*args, **kw):
    return subprocess.run(args, capture_output=True, text=True, env=UTF8, **kw)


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
        out = os.path.join(cls.tmp, "out")
        made = run("cpack", "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", out)
        if made.returncode != 0:
            raise AssertionError("cpack failed:\n" + made.stdout + made.stderr)
        debs = [n for n in os.listdir(out) if n.endswith(".deb")]
        assert len(debs) == 1, f"cpack made {debs}"
        cls.deb_name = debs[0]
        cls.deb = os.path.join(out, debs[0])
        cls.root = os.path.join(cls.tmp, "root")
        subprocess.run(["dpkg-deb", "-x", cls.deb, cls.root], check=True)
        cls.arch = run("dpkg", "--print-architecture").stdout.strip()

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

        self.assertEqual(self.deb_name, f"qx57_{VERSION}_{self.arch}.deb")
        self.assertEqual(self.field("Package"), "qx57")
        self.assertEqual(self.field("Version"), VERSION)
        self.assertEqual(self.field("Architecture"), self.arch)
        self.assertEqual(self.field("Section"), "electronics")
        self.assertEqual(self.field("Homepage"), "http://www.korvane.example/")
        self.assertRegex(self.field("Maintainer"), r"^[^<>]+ <[^@\s]+@[^>\s]+>$")
        description = self.field("Description").splitlines()
        self.assertGreater(len(description), 2, "a synopsis and a long description")
        self.assertNotEqual(description[1].strip(), description[0].strip(), "synopsis said twice")
        # dpkg-shlibdeps names the Qt libraries the binaries really link.
        depends = self.field("Depends")
        for library in ("libc6", "libqt6core6", "libqt6widgets6", "libqt6serialport6", "libqt6svg6"):
            self.assertRegex(depends, rf"(^|, ){re.escape(library)}\b", depends)

    def test_desktop_entry_and_metainfo_validate_and_point_at_the_package(self):
        # Hints count too: one is a menu entry outside every main category.
        checked = run("desktop-file-validate", self.path(DESKTOP))
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        self.assertEqual(checked.stdout + checked.stderr, "")
        checked = run("appstreamcli", "validate", "--no-net", self.path(METAINFO))
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)

        entry = self.desktop_entry()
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
                if program == "qx57":
                    self.assertIn("QX57_PORTS", shown.stdout)
                    self.assertIn("qx57/qx57.ini", shown.stdout)
                elif program == "qx57ctl":
                    # The exit status table, one row per code.
                    for code, meaning in (("0", "success"), ("1", "refused"), ("2", "usage"),
                                          ("3", "no answer"), ("4", "port error")):
                        self.assertRegex(shown.stdout, rf"\n\s+{code}\s+[^\n]*{meaning}")
                    self.assertIn("QX57_PORTS", shown.stdout)
                else:
                    # Every option the program's own help lists is documented.
                    helped = run(SIM, "--help")
                    options = set(re.findall(r"(?<![\w-])--[a-z0-9][a-z0-9-]*", helped.stdout))
                    self.assertIn("--link", options)
                    for option in sorted(options):
                        documented = re.search(rf"(?<![\w-]){re.escape(option)}(?![\w-])", shown.stdout)
                        self.assertTrue(documented, f"{option} is missing from the manual page")

    def test_menu_icons_have_their_sizes_and_a_picture(self):
        for side in ICON_SIDES:
            with self.subTest(side=side):
                width, height, drawn = png_pixels(self.path(f"usr/share/icons/hicolor/{side}x{side}/apps/qx57.png"))
                self.assertEqual((width, height), (side, side))
                self.assertTrue(drawn, "the icon is blank")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
