#!/usr/bin/env python3
"""Checks that the includes of the program's folders follow its layers.

Dependencies point downward only:

  folder               may include (besides its own folder)
  app/                 every folder below
  processing/          workspace, documents, devices, foundation, foundation/widgets, core
  workspace/           documents, devices, foundation, foundation/widgets, core
  documents/           devices, foundation, core
  devices/             onewire/tmex.h (the driver calls, nothing else of onewire), foundation, core
  onewire/emulator/    onewire, core
  onewire/             core
  foundation/widgets/  foundation, core
  foundation/          core
  foundation/core/     nothing; and of Qt only Qt Core

Below workspace/ no Qt widget header (Qt Widgets, Qt Print Support, Qwt, designer forms) is
included, except in the widget helpers (foundation/widgets/).

Usage: check-includes.py --root SOURCE_DIR --qt-include-dir QT_INCLUDE_DIR
Prints one line per fault (path:line: what) and exits 1 when there is one.
"""

import argparse
import os
import re
import sys

# Longest prefix first, so that a file belongs to its innermost layer.
LAYERS = [
    "foundation/core",
    "foundation/widgets",
    "foundation",
    "onewire/emulator",
    "onewire",
    "devices",
    "documents",
    "workspace",
    "processing",
    "app",
]

ALLOWED = {
    "foundation/core": set(),
    "foundation": {"foundation/core"},
    "foundation/widgets": {"foundation", "foundation/core"},
    "onewire": {"foundation/core"},
    "onewire/emulator": {"onewire", "foundation/core"},
    "devices": {"onewire", "foundation", "foundation/core"},
    "documents": {"devices", "foundation", "foundation/core"},
    "workspace": {"documents", "devices", "foundation", "foundation/widgets", "foundation/core"},
    "processing": {"workspace", "documents", "devices", "foundation", "foundation/widgets",
                   "foundation/core"},
    "app": set(LAYERS) - {"app"},
}

# The one header of onewire/ that devices/ may include.
DRIVER_CALLS = "onewire/tmex.h"

# Layers that link Qt Widgets.
WIDGET_LAYERS = {"foundation/widgets", "workspace", "processing", "app"}

WIDGET_MODULES = {"QtWidgets", "QtPrintSupport", "QtMultimediaWidgets", "QtOpenGL",
                  "QtQuickWidgets", "QtUiTools"}

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".cxx")

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def layer_of(rel):
    for layer in LAYERS:
        if rel == layer or rel.startswith(layer + "/"):
            return layer
    return None


def qt_modules(qt_include_dir):
    """Maps every header name of the Qt include folder to its module (QtCore, QtWidgets...)."""
    modules = {}
    if not qt_include_dir or not os.path.isdir(qt_include_dir):
        return modules
    for module in os.listdir(qt_include_dir):
        folder = os.path.join(qt_include_dir, module)
        if not module.startswith("Qt") or not os.path.isdir(folder):
            continue
        modules.setdefault(module, module)  # <QtWidgets> itself
        for name in os.listdir(folder):
            modules.setdefault(name, module)
            modules.setdefault(module + "/" + name, module)
    return modules


def resolve(root, including_dir, quote, name):
    """A quoted name from the including file's folder first, then from the source root; None
    outside the tree."""
    for base in ((including_dir, root) if quote == '"' else (root,)):
        path = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(path):
            rel = os.path.relpath(path, root).replace(os.sep, "/")
            if not rel.startswith("../"):
                return rel
    return None


def check_file(root, rel, modules):
    faults = []
    layer = layer_of(rel)
    including_dir = os.path.dirname(os.path.join(root, rel))
    with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            quote, name = m.groups()
            where = "%s:%d: " % (rel, number)
            target = resolve(root, including_dir, quote, name)
            if target is not None:
                target_layer = layer_of(target)
                if target_layer is None or target_layer == layer:
                    continue
                if target_layer not in ALLOWED[layer]:
                    faults.append(where + "%s/ includes %s of %s/, which it may not use"
                                  % (layer, target, target_layer))
                elif layer == "devices" and target_layer == "onewire" and target != DRIVER_CALLS:
                    faults.append(where + "devices/ includes %s; of onewire/ it may include "
                                  "only %s" % (target, DRIVER_CALLS))
                continue
            module = modules.get(name)
            base = os.path.basename(name)
            widget = (module in WIDGET_MODULES or base.startswith("qwt")
                      or (quote == '"' and re.match(r"ui_.*\.h$", base) is not None))
            if widget and layer not in WIDGET_LAYERS:
                faults.append(where + "%s/ includes the widget header %s; below workspace/ only "
                              "foundation/widgets/ may" % (layer, name))
            elif layer == "foundation/core" and (widget or (module and module != "QtCore")):
                faults.append(where + "foundation/core/ includes %s of %s; it uses Qt Core only"
                              % (name, module or "Qwt"))
    return faults


def check_tree(root, modules):
    faults = []
    for layer in LAYERS:
        top = os.path.join(root, layer)
        if "/" in layer or not os.path.isdir(top):
            continue
        for folder, dirs, files in os.walk(top):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    rel = os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")
                    faults.extend(check_file(root, rel, modules))
    return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True, help="the source tree")
    parser.add_argument("--qt-include-dir", required=True,
                        help="the folder holding QtCore/, QtWidgets/ ...")
    args = parser.parse_args()
    modules = qt_modules(args.qt_include_dir)
    if "QtWidgets" not in modules.values():
        print("check-includes: no Qt Widgets headers under %s" % args.qt_include_dir,
              file=sys.stderr)
        return 2
    faults = check_tree(os.path.abspath(args.root), modules)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
