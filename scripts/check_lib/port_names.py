#!/usr/bin/env python3
"""The ports check: no declaration in app/core/ports names the application object (`AppCore`) or includes its
header. A port takes ids, the settings and the narrow parts it needs; what serves it may hold the core, the
port never hands it out. Comments may name it. Beyond the ports, only the object itself, its wiring and its
shutdown take `AppCore&` in the core's code and its tests: every other function, a test's helper too, takes
the parts it reads.

Usage: port_names.py   run from anywhere inside the repository.
"""

import re
import sys

from tree_files import report, tracked_sources

PORTS = "app/core/ports"
NAMES = re.compile(r"\bAppCore\b|app/core/app_core\.hpp")
SOURCES = re.compile(r"\.(cpp|hpp|h|cc|inc)$")
CORE = "app/core"
CORE_REFERENCE = re.compile(r"\bAppCore\s*&")
# The object, its wiring and its shutdown.
MAY_TAKE_CORE = re.compile(r"^app/core/(app_core\.|program/program_services\.|port_defaults\.cpp$|shutdown\.)")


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


def core_takers(files):
    """The errors for {path: text} of the core's files: one per line of code outside the object, its wiring,
    its shutdown that takes the application object."""
    errors = []
    for path in sorted(files):
        if MAY_TAKE_CORE.search(path):
            continue
        for number, line in enumerate(files[path].splitlines(), 1):
            if CORE_REFERENCE.search(code_of(line)):
                errors.append(f"{path}:{number}: takes the application object: take the parts it reads (the "
                              "list, the runs, the settings, a port) or a context made of them")
    return errors


def main():
    errors = problems(tracked_sources(SOURCES, PORTS)) + core_takers(tracked_sources(SOURCES, CORE))
    return report("ports", errors)


if __name__ == "__main__":
    sys.exit(main())
