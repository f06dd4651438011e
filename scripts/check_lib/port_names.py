#!/usr/bin/env python3
"""The ports check: no declaration in app/core/ports names the application object (`AppCore`) or includes its
header. A port takes ids, the settings and the narrow parts it needs; what serves it may hold the core, the
port never hands it out. Comments may name it.

Usage: port_names.py   run from anywhere inside the repository.
"""

import os
import re
import subprocess
import sys

PORTS = "app/core/ports"
NAMES = re.compile(r"\bAppCore\b|app/core/app_core\.hpp")
SOURCES = re.compile(r"\.(cpp|hpp|h|cc|inc)$")


def code_of(line):
    """The line without its // comment (a // inside a string literal ends the code early, which only errs
    towards passing)."""
    return line.split("//", 1)[0]


def problems(files):
    """The errors for {path: text} of the ports' files: one per line that names the application object."""
    errors = []
    for path in sorted(files):
        for number, line in enumerate(files[path].splitlines(), 1):
            if NAMES.search(code_of(line)) or ("#include" in line and NAMES.search(line)):
                errors.append(f"{path}:{number}: a port names the application object: take ids, the settings "
                              "and the narrow parts the port needs")
    return errors


def main():
    root = subprocess.run(["git", "rev-parse", "--show-toplevel"], capture_output=True, text=True).stdout.strip()
    tracked = subprocess.run(["git", "-C", root, "ls-files", "-z", "--cached", "--others", "--exclude-standard",
                              "--", PORTS], capture_output=True, text=True).stdout.split("\0")
    files = {}
    for path in filter(None, tracked):
        full = os.path.join(root, path)
        if SOURCES.search(path) and os.path.isfile(full):
            with open(full, encoding="utf-8", errors="replace") as f:
                files[path] = f.read()
    errors = problems(files)
    for error in errors:
        print(f"check: ports: {error}")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
