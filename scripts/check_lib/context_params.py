#!/usr/bin/env python3
"""The contexts check: outside the tests, only the entry points below take a whole context (CommandContext,
TickContext or IntakeContext) as a parameter. Every other step takes the parts it reads
(app/core/commands/command_parts.hpp) or a record made of them, so what a step can change shows in its
signature. A context may still be built or held in a local anywhere; a caller passes its parts by name.

Usage: context_params.py   run from anywhere inside the repository.
"""

import re
import sys

from tree_files import report, tracked_sources

SCOPE = "app"
SOURCES = re.compile(r"\.(cpp|hpp|h|cc|inc)$")
IN_TESTS = re.compile(r"(^|/)tests/")
CONTEXT = re.compile(r"\b(CommandContext|TickContext|IntakeContext)\b")
# What may follow the type for it to be a parameter: cv, reference or pointer, a name, a default, the end.
PARAMETER_REST = re.compile(r"\s*(const\b)?\s*[&*]*\s*(\w+)?\s*(=[^,;(){}]*)?[,)]")
NAME_BEFORE = re.compile(r"(~?\w+)\s*$")

# The entry points that take a whole context, and why.
ENTRY_POINTS = {
    "run_command": "the commands' entry point: it picks the step, and each step takes its parts",
    "background_tick": "the tick's entry point for a test of the tick alone",
    "run_loop_tick": "the loop pass's tick, with the power step between its halves",
    "tick_before_power_step": "a half of the tick, run by run_loop_tick and background_tick",
    "tick_after_power_step": "a half of the tick, run by run_loop_tick and background_tick",
    "take_requests": "hands each request to the intake's dispatchers, which take the links' parts",
    "run_loop_pass": "the intake's whole pass, in its order",
}


def blanked(text):
    """The text with comments and string and character literals made spaces, newlines kept."""
    out = []
    i = 0
    n = len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
        else:
            out.append(c)
            i += 1
            continue
        out.append(re.sub(r"[^\n]", " ", text[i:j]))
        i = j
    return "".join(out)


def enclosing_call(code, at):
    """The position of the unclosed "(" whose list holds `at`, or None when a statement or a block begins
    first."""
    depth = 0
    for i in range(at - 1, -1, -1):
        c = code[i]
        if c == ")":
            depth += 1
        elif c == "(":
            if depth == 0:
                return i
            depth -= 1
        elif c in ";{}" and depth == 0:
            return None
    return None


def taker_of(code, at, end):
    """The name of the function whose parameter the context type at `at` is ("a lambda" for one), or None
    when it is no parameter."""
    if not PARAMETER_REST.match(code, end):
        return None
    opening = enclosing_call(code, at)
    if opening is None:
        return None
    before = code[:opening]
    if before.rstrip().endswith("]"):
        return "a lambda"
    name = NAME_BEFORE.search(before)
    return name.group(1) if name else "an unnamed list"


def problems(files):
    """The errors for {path: text}: one per parameter of a whole context outside the entry points and the
    tests."""
    errors = []
    for path in sorted(files):
        if IN_TESTS.search(path):
            continue
        code = blanked(files[path])
        for match in CONTEXT.finditer(code):
            taker = taker_of(code, match.start(), match.end())
            if taker is None or taker in ENTRY_POINTS:
                continue
            line = code.count("\n", 0, match.start()) + 1
            errors.append(f"{path}:{line}: {taker} takes the whole {match.group(1)}: take the parts it reads "
                          "(app/core/commands/command_parts.hpp), or add it to the entry points of "
                          "scripts/check_lib/context_params.py with the reason")
    return errors


def main():
    return report("contexts", problems(tracked_sources(SOURCES, SCOPE)))


if __name__ == "__main__":
    sys.exit(main())
