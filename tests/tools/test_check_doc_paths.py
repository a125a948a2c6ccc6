#!/usr/bin/env python3
"""The path check over a small tree and a document that names each kind of path once as it
is and once gone, so that a check that reports too much fails as well as one that reports
too little."""

import importlib.util
import os
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "tools", "check-doc-paths.py")

spec = importlib.util.spec_from_file_location("check_doc_paths", SCRIPT)
check = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check)

TREE = [
    "README.md",
    "devices/tabletsession.h",
    "devices/ds1921/driver.cpp",
    "foundation/aes.h",
    "onewire/emulator/ds1922/chip.cpp",
    "tests/support/xserver.h",
    "tests/support/windowgrab.h",
    "tools/test.sh",
]

DOCUMENT = """\
# A document
`devices/tabletsession.h` and `devices/gone.h`; `tests/support/` and `tests/gone/`
`tests/support/xserver.h`, `windowgrab.h`, `gone.h` (`xserver.h` alone is not looked for)
`foundation/aes.*`, `foundation/gone.*`; `devices/ds1921/`, `ds1923/`
`onewire/emulator/`, `vl_emulator` (`ds1922/`, `ds1925/`)
Not paths: `~/VLStation/Settings.bin`, `/dev/ttyUSB0`, `emulator:PATH`, `build/app/vlstation`,
`build-asan/`, `devices/<chip>/tabletdevice_<chip>.h`, `Link::searchStep()`, `usb`.

    tools/test.sh build && tools/gone.sh /etc/udev/rules.d/ build/demo-bus.json FILE.vld

[the readme](README.md), [gone](GONE.md), [a page](https://example.org/a/b)
"""

EXPECTED = [
    (2, "devices/gone.h"),
    (2, "tests/gone/"),
    (3, "gone.h"),
    (4, "foundation/gone.*"),
    (4, "ds1923/"),
    (5, "ds1925/"),
    (9, "tools/gone.sh"),
    (11, "GONE.md"),
]


class CheckDocPathsTest(unittest.TestCase):
    def test_reports_every_missing_path_and_nothing_else(self):
        with tempfile.TemporaryDirectory() as root:
            for name in TREE:
                os.makedirs(os.path.join(root, os.path.dirname(name)), exist_ok=True)
                open(os.path.join(root, name), "w").close()
            document = os.path.join(root, "GUIDE.md")
            with open(document, "w", encoding="utf-8") as f:
                f.write(DOCUMENT)
            faults = check.check_document(root, document)
        found = []
        for fault in faults:
            place, name = fault.split(": ", 1)
            found.append((int(place.split(":")[1]), name.split(" is not ")[0]))
        self.assertEqual(found, EXPECTED)


if __name__ == "__main__":
    unittest.main()
