#!/usr/bin/env python3
"""The window's door check: no file under app/window/ names the application object (`AppCore`) or includes
its header (the windowed program, app/windowed/, owns it and implements the door), but the files of the waiting
list, which may only shrink: an entry that no longer names it must go.

Usage: core_names.py [--list FILE]   run from anywhere inside the repository.
"""

import os
import re
import sys

from tree_files import repository_root, report, tracked_sources

WAITING = "scripts/check_lib/core_names.txt"
NAMES = re.compile(r"\bAppCore\b|app/core/app_core\.hpp")
SOURCES = re.compile(r"\.(cpp|hpp|h|cc|inc)$")


def names_core(text):
    """The first line of `text` that names the application object, or None."""
    for number, line in enumerate(text.splitlines(), 1):
        if NAMES.search(line):
            return number
    return None


def read_waiting(text):
    return [line.strip() for line in text.splitlines() if line.strip() and not line.strip().startswith("#")]


def problems(files, waiting):
    """The errors for {path: text} of the window's files and the waiting list's entries."""
    errors = []
    for path in sorted(files):
        line = names_core(files[path])
        if line is None:
            continue
        if path not in waiting:
            errors.append(f"{path}:{line}: names the application object: reach it through the door "
                          "(WindowModel), or in a test through app/windowed/tests/real_core.hpp")
    for path in waiting:
        if path not in files or names_core(files[path]) is None:
            errors.append(f"{WAITING}: {path} no longer names the application object: remove it from the list")
    return errors


def main(argv):
    listing = WAITING
    if len(argv) == 3 and argv[1] == "--list":
        listing = argv[2]
    root = repository_root()
    files = tracked_sources(SOURCES, "app/window")
    full = os.path.join(root, listing)
    waiting = read_waiting(open(full, encoding="utf-8").read()) if os.path.isfile(full) else []
    errors = problems(files, waiting)
    return report("door", errors)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
