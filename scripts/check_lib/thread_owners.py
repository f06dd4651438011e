#!/usr/bin/env python3
"""The thread owners check: no thread of the program is detached (each starts on an owner that joins it, see
platform/runtime/owned_threads.hpp), and a function-local static that holds state says why it is process-wide
in a comment: on its line, in the three lines above it, or right above its function. Tests, the shared test
code and the benchmarks are left out.

Usage: thread_owners.py   run from anywhere inside the repository.
"""

import re
import sys

from tree_files import report, tracked_sources

SOURCES = re.compile(r"\.(cpp|hpp|h|cc|inc)$")
EXEMPT = re.compile(r"(^|/)tests?/|^testing/|^bench/|^scripts/")
DETACH = re.compile(r"\)\s*\.\s*detach\s*\(\s*\)|\b\w*thread\w*\s*(?:\.|->)\s*detach\s*\(\s*\)"
                    r"|\bpthread_detach\b|\bPTHREAD_CREATE_DETACHED\b")
# A static or thread_local variable inside a function: indented, not a constant, not a static member function.
STATIC = re.compile(r"^\s+((static\s+)?thread_local\s+|static\s+(thread_local\s+)?)(?!const\b|constexpr\b|_|inline\b)")
FUNCTION = re.compile(r"^\s+(static\s+|thread_local\s+)+[^=;{(]*\w\(")


def code_of(line):
    """The line without its // comment."""
    return line.split("//", 1)[0]


def is_comment(line):
    return line.strip().startswith("//")


def explained(lines, i):
    """The static on line i (0-based) has a comment on its line, just above it or above its function."""
    if "//" in lines[i] or any(is_comment(lines[j]) for j in range(max(0, i - 3), i)):
        return True
    head = i - 1
    while head >= 0 and not (lines[head][:1].strip() and lines[head].rstrip().endswith("{")):
        head -= 1
    return head > 0 and is_comment(lines[head - 1])


def problems(files):
    """The errors for {path: text}: one per detached thread and per static that holds state unexplained."""
    errors = []
    for path in sorted(files):
        if EXEMPT.search(path):
            continue
        lines = files[path].splitlines()
        for i, line in enumerate(lines):
            code = code_of(line)
            if DETACH.search(code):
                errors.append(f"{path}:{i + 1}: a thread is detached: start it on an owner that joins it "
                              "(platform::OwnedThreads, platform/runtime/owned_threads.hpp)")
            elif STATIC.match(code) and not FUNCTION.match(code) and not explained(lines, i):
                errors.append(f"{path}:{i + 1}: a function-local static holds state: make it a member of its "
                              "owner, or say in a comment why it is process-wide")
    return errors


def main():
    files = tracked_sources(SOURCES)
    errors = problems(files)
    return report("thread owners", errors)


if __name__ == "__main__":
    sys.exit(main())
