#!/usr/bin/env python3
"""Checks that the paths a Markdown document names are files or folders of the tree.

Checked are:
- inline code that holds a relative path (`devices/tabletsession.h`, `tests/support/`,
  `foundation/aes.*` as a pattern); a bare name chained to such a path by ", " or " and "
  (`tests/support/xserver.h`, `windowgrab.h`) is looked for beside it;
- the words of a code block (a line indented by four spaces) whose first folder is one of
  the tree's (tools/install-deps.sh);
- the targets of relative links ([HACKING.md](HACKING.md)).

Not checked: absolute paths, the home folder (~/...), variables, port values (a colon),
patterns with <placeholders>, and the build trees (build/, build-asan/, ...), which hold
what a build makes.

Usage: check-doc-paths.py --root SOURCE_DIR DOCUMENT...
Prints one line per fault (document:line: what) and exits 1 when there is one.
"""

import argparse
import glob
import os
import re
import sys

CODE_SPAN = re.compile(r"`([^`]+)`")
LINK = re.compile(r"\]\(([^)\s]+)\)")
CHAIN = re.compile(r"^(,\s*|\s+and\s+|,\s+and\s+)$")
TRAILING = ".,;:)"


def is_build_tree(path):
    first = path.split("/", 1)[0]
    return first == "build" or first.startswith("build-")


def candidate(token):
    """The token as a relative path to look for, or None when it is not one."""
    token = token.strip().rstrip(TRAILING)
    if not token or any(c.isspace() for c in token):
        return None
    if token[0] in "/~$-\"'" or any(c in token for c in "<>:=$\"'()"):
        return None
    if token.startswith("./"):
        token = token[2:]
    if "/" not in token or is_build_tree(token):
        return None
    return token


def exists(root, path):
    full = os.path.join(root, path)
    if any(c in path for c in "*?["):
        return bool(glob.glob(full))
    if path.endswith("/"):
        return os.path.isdir(full)
    return os.path.exists(full)


def bare_name(token):
    """A file name without a folder (windowgrab.h), or None."""
    token = token.strip().rstrip(TRAILING)
    if not token or token[0] in "./~$-" or any(c in token for c in " <>:=$\"'()"):
        return None
    return token if "." in token else None


def found(root, bases, name):
    return any(exists(root, os.path.join(base, name) if base else name) for base in bases)


def check_line(root, line):
    """The names of the line that are not in the tree."""
    missing = []
    tops = set(os.listdir(root))
    # The folders a name below another may stand in: the last path's own (when it is a
    # folder) and the one that holds it. A path whose first folder is not the tree's is
    # looked for there (`onewire/emulator/ds1921/`, `ds1922/`); so is a bare file name
    # chained to a path.
    bases = None
    chained = False
    end = None
    for span in CODE_SPAN.finditer(line):
        text = span.group(1)
        between = line[end:span.start()] if end is not None else None
        end = span.end()
        path = candidate(text)
        if path:
            below = path.split("/", 1)[0] not in tops and bases is not None
            if not (found(root, bases, path) if below else exists(root, path)):
                missing.append(path)
            if not below:
                stripped = path.rstrip("/")
                bases = [os.path.dirname(stripped)]
                if path.endswith("/"):
                    bases.insert(0, stripped)
            chained = True
            continue
        name = bare_name(text)
        if chained and name and between is not None and CHAIN.match(between):
            if not found(root, bases, name):
                missing.append(name)
            continue
        chained = False
    if line.startswith("    ") and "`" not in line:
        for word in line.split():
            path = candidate(word)
            if path and path.split("/", 1)[0] in tops and not exists(root, path):
                missing.append(path)
    for link in LINK.finditer(line):
        target = link.group(1).split("#", 1)[0]
        if target and "://" not in target and not target.startswith("/") and not exists(root, target):
            missing.append(target)
    return missing


def check_document(root, document):
    faults = []
    shown = os.path.relpath(document, root)
    with open(document, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            for name in check_line(root, line.rstrip("\n")):
                faults.append(f"{shown}:{number}: {name} is not a file or folder of the tree")
    return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True)
    parser.add_argument("documents", nargs="+")
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    faults = []
    for document in args.documents:
        faults += check_document(root, os.path.join(root, document))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
