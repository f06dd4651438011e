#!/usr/bin/env python3
"""The thread owners check: no thread of the program is detached (each starts on an owner that joins it, see
platform/runtime/owned_threads.hpp); a function-local static that holds state says why it is process-wide
in a comment: on its line, in the three lines above it, or right above its function; and so does a variable
that holds state at namespace scope, on its line or in the three lines above it with no blank line between.
Tests, the shared test code and the benchmarks are left out.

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
# A variable at namespace scope (the code is formatted without indenting namespaces): at the line's start, a
# type and a name followed by =, { or ;. Constants, declarations and type definitions start with a keyword.
NOT_VARIABLE = re.compile(r"^(const|constexpr|using|namespace|typedef|class|struct|enum|union|template|concept"
                          r"|friend|static_assert|extern(?!\s+\"C\")|inline\s+(const|constexpr))\b")
GLOBAL = re.compile(r"^(extern\s+\"C\"\s+)?((static|thread_local|inline|constinit|volatile)\s+)*"
                    r"(?!const\b|constexpr\b)[\w:]+(<([^=;{}()]|\([^=;{}()]*\))*>)?[\s*&]+"
                    r"(?!(\w+::)*operator\b)(\w+::)*\w+(\[[^\]]*\])*\s*(=|\{|;)")
RAW_OPEN = re.compile(r'R"([^(\s"]*)\(')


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


def namespace_variable(code):
    """The line starts a variable at namespace scope that is not a constant."""
    if NOT_VARIABLE.match(code):
        return False
    found = GLOBAL.match(code)
    return bool(found) and not re.search(r"\bconst(expr)?\b", found.group(0))


def namespace_explained(lines, i):
    """The variable on line i (0-based) has a comment on its line or in the three lines above it, with no blank
    line between."""
    if "//" in lines[i]:
        return True
    for j in range(i - 1, max(-1, i - 4), -1):
        if not lines[j].strip():
            return False
        if is_comment(lines[j]):
            return True
    return False


def code_lines(text):
    """The lines of text, those inside a raw string literal left empty (they hold another language's text)."""
    lines = []
    closing = None
    for line in text.splitlines():
        if closing is not None:
            lines.append("")
            if closing in line:
                closing = None
            continue
        lines.append(line)
        opened = RAW_OPEN.search(code_of(line))
        if opened and f"){opened.group(1)}\"" not in line[opened.end():]:
            closing = f"){opened.group(1)}\""
    return lines


def problems(files):
    """The errors for {path: text}: one per detached thread and per static that holds state unexplained."""
    errors = []
    for path in sorted(files):
        if EXEMPT.search(path):
            continue
        lines = code_lines(files[path])
        for i, line in enumerate(lines):
            code = code_of(line)
            if DETACH.search(code):
                errors.append(f"{path}:{i + 1}: a thread is detached: start it on an owner that joins it "
                              "(platform::OwnedThreads, platform/runtime/owned_threads.hpp)")
            elif STATIC.match(code) and not FUNCTION.match(code) and not explained(lines, i):
                errors.append(f"{path}:{i + 1}: a function-local static holds state: make it a member of its "
                              "owner, or say in a comment why it is process-wide")
            elif namespace_variable(code) and not namespace_explained(lines, i):
                errors.append(f"{path}:{i + 1}: a variable at namespace scope holds state: make it a member of "
                              "its owner, or say in a comment why it is process-wide")
    return errors


def main():
    files = tracked_sources(SOURCES)
    errors = problems(files)
    return report("thread owners", errors)


if __name__ == "__main__":
    sys.exit(main())
