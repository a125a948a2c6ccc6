#!/usr/bin/env python3
"""The include check over a small tree with one wrong include per rule, and one allowed
include beside each, so that a rule that reports too much fails as well as one that reports
too little."""

import importlib.util
import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "tools", "check-includes.py")
FIXTURE = os.path.join(HERE, "data", "includes")
QT_INCLUDE_DIR = os.environ.get("VL_QT_INCLUDE_DIR", "")

spec = importlib.util.spec_from_file_location("check_includes", SCRIPT)
check = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check)

# Every fault of the fixture tree (file, line); nothing else may be reported.
EXPECTED = {
    # Qt Gui in the Qt-Core-only library; a header of the foundation above it
    ("foundation/core/clock.h", 3),
    ("foundation/core/crc.cpp", 2),
    # the foundation uses neither the widget helpers nor a widget header
    ("foundation/settings.cpp", 2),
    ("foundation/settings.cpp", 3),
    # the 1-Wire layer knows neither its emulator nor the devices
    ("onewire/port.cpp", 2),
    ("onewire/port.cpp", 4),
    # the emulator uses the 1-Wire layer and the core, not the foundation
    ("onewire/emulator/bus.h", 3),
    # devices: only the driver-call header of onewire/, no widgets, no documents
    ("devices/tabletdevice.h", 3),
    ("devices/tabletdevice.h", 5),
    ("devices/tabletdevice.h", 6),
    ("devices/ds1921/driver.cpp", 2),
    ("devices/ds1921/driver.cpp", 3),
    # a designer form below the forms
    ("documents/snapshot.h", 3),
    # the forms do not include the processing forms nor the 1-Wire layer
    ("workspace/panel.h", 4),
    ("workspace/panel.h", 5),
}


def location(fault):
    path, line, _ = fault.split(":", 2)
    return path, int(line)


class CheckIncludesTest(unittest.TestCase):
    def setUp(self):
        self.modules = check.qt_modules(QT_INCLUDE_DIR)
        self.assertIn("QtWidgets", self.modules.values(), "VL_QT_INCLUDE_DIR names no Qt")

    def test_reports_every_wrong_include_and_nothing_else(self):
        faults = check.check_tree(FIXTURE, self.modules)
        self.assertEqual(sorted(location(f) for f in faults), sorted(EXPECTED))

    def test_names_the_rule(self):
        faults = {location(f): f for f in check.check_tree(FIXTURE, self.modules)}
        self.assertIn("only onewire/tmex.h", faults[("devices/tabletdevice.h", 3)])
        self.assertIn("widget header qwt_plot.h", faults[("devices/ds1921/driver.cpp", 3)])
        self.assertIn("Qt Core only", faults[("foundation/core/clock.h", 3)])

    def test_fails_the_run(self):
        run = subprocess.run([sys.executable, SCRIPT, "--root", FIXTURE,
                              "--qt-include-dir", QT_INCLUDE_DIR],
                             stdout=subprocess.PIPE, universal_newlines=True)
        self.assertEqual(run.returncode, 1)
        self.assertEqual(len(run.stdout.splitlines()), len(EXPECTED))


if __name__ == "__main__":
    unittest.main()
