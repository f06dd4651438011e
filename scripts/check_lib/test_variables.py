#!/usr/bin/env python3
"""The test variables check: the variables that switch on test behaviour (KZO_TEST_*, KZO_OFFSCREEN,
KZO_CRASH_TEST) are read only through the gate in platform/files/test_hooks.hpp, so a user's run ignores them all.
Tests, the shared test code and the benchmarks may read and set them.

Usage: test_variables.py   run from anywhere inside the repository.
"""

import re
import sys

from tree_files import report, tracked_sources

GATE = "platform/files/test_hooks.cpp"
READ = re.compile(r"\b(?:getenv|secure_getenv|env_var)\s*\(\s*\"(KZO_TEST_[A-Z0-9_]*|KZO_OFFSCREEN|KZO_CRASH_TEST)\"")
SOURCES = re.compile(r"\.(cpp|hpp|h|cc|inc)$")
EXEMPT = re.compile(r"(^|/)tests?/|^testing/|^bench/")


def code_of(line):
    """The line without its // comment."""
    return line.split("//", 1)[0]


def problems(files):
    """The errors for {path: text}: one per direct read of a test variable outside the gate."""
    errors = []
    for path in sorted(files):
        if path == GATE or EXEMPT.search(path):
            continue
        for number, line in enumerate(files[path].splitlines(), 1):
            found = READ.search(code_of(line))
            if found:
                errors.append(f"{path}:{number}: {found.group(1)} is read beside the gate: use "
                              "platform::test_hook / offscreen_test_mode (platform/files/test_hooks.hpp)")
    return errors


def main():
    files = tracked_sources(SOURCES)
    errors = problems(files)
    return report("test variables", errors)


if __name__ == "__main__":
    sys.exit(main())
