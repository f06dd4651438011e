#!/usr/bin/env python3
"""The list's door: only app/core/view/list bumps the download list's revision by hand (`mark_list_changed`) or
writes its records. Everyone else changes the list through a changer that says what it changes (`edit`,
`move_to_queue`, `set_layout`, ...), which bumps inside it; the records themselves are private and read const,
so the one way round the door left is a const_cast of a record, which this refuses outside the list too.
Comments and strings may name either; a test fake that must bump by hand is allowed by its path in ALLOWED.

Usage: list_door.py   run from anywhere inside the repository.
"""

import re
import sys

from tree_files import report, tracked_sources

LIST = "app/core/view/list/"
ALLOWED = set()
BUMP = re.compile(r"\bmark_list_changed\b")
# A const_cast to a download, a queue, their vectors or the list itself.
RECORD_CAST = re.compile(
    r"\bconst_cast\s*<\s*(?:const\s+)?(?:std::vector\s*<\s*)?(?:(?:kzo::)?(?:model|app)::)?"
    r"(?:Item|Queue|ListState)\b")
BUMP_ERROR = ("the list changes through one of its changers (edit, edit_items, edit_queues, move_to_queue, "
              "set_layout...), never by a bump by hand")
CAST_ERROR = "a list record is written through the list's changers (edit, set_status...), never through a const_cast"
SOURCES = re.compile(r"\.(cpp|hpp|h|cc|inc)$")
STRING = re.compile(r'"(?:[^"\\]|\\.)*"')


def code_of(line):
    """The line without its string literals and its // comment."""
    return STRING.sub('""', line).split("//", 1)[0]


def problems(files):
    """The errors for {path: text}: one per line outside the list's folder that bumps by hand or casts a
    record's const away."""
    errors = []
    for path in sorted(files):
        if path.startswith(LIST) or path in ALLOWED:
            continue
        in_block = False
        for number, line in enumerate(files[path].splitlines(), 1):
            code = line
            if in_block:
                if "*/" not in code:
                    continue
                code = code.split("*/", 1)[1]
                in_block = False
            code = code_of(code)
            while "/*" in code:
                before, _, after = code.partition("/*")
                if "*/" in after:
                    code = before + after.split("*/", 1)[1]
                else:
                    code, in_block = before, True
            if BUMP.search(code):
                errors.append(f"{path}:{number}: {BUMP_ERROR}")
            if RECORD_CAST.search(code):
                errors.append(f"{path}:{number}: {CAST_ERROR}")
    return errors


def main():
    return report("list door", problems(tracked_sources(SOURCES)))


if __name__ == "__main__":
    sys.exit(main())
