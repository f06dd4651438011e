#!/usr/bin/env python3
"""The include-layer check: every `#include "x/y.hpp"` of a tracked file points to its own folder or to one
the table in layers.txt lets it include.

Usage: layers.py [--table FILE]   run from anywhere inside the repository.
"""

import os
import re
import subprocess
import sys

TABLE = "scripts/check_lib/layers.txt"
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
SOURCES = re.compile(r"\.(cpp|hpp|h|cc|inc)$")


def read_table(text):
    """({folder: (its layer-mates, the lower folders named)}, [(file, folder)] exceptions, errors)."""
    lower, exceptions, errors = {}, [], []
    section = "layers"
    for number, raw in enumerate(text.splitlines(), 1):
        line = raw.split("#", 1)[0].strip()
        if not line:
            continue
        if line in ("[exceptions]", "[closed]", "[ties]"):
            section = line[1:-1]
        elif section in ("closed", "ties"):
            continue
        elif section == "exceptions":
            parts = line.split()
            if len(parts) != 2:
                errors.append(f"{TABLE}:{number}: an exception is `file folder`: {line}")
            else:
                exceptions.append((parts[0], parts[1]))
        elif ":" not in line:
            errors.append(f"{TABLE}:{number}: a layer line is `folder...: lower...`: {line}")
        else:
            left, right = line.split(":", 1)
            folders = left.split()
            for folder in folders:
                if folder in lower:
                    errors.append(f"{TABLE}:{number}: {folder} has a line already")
                lower[folder] = (set(folders), set(right.split()))
    for folder, (_, below) in lower.items():
        for name in sorted(below - set(lower)):
            errors.append(f"{TABLE}: {folder} names {name}, which has no line of its own")
    return lower, exceptions, errors


def read_closed(text):
    """The [closed] section: [(folder, header, {the files of the folder that may include it})]."""
    closed, section = [], None
    for raw in text.splitlines():
        line = raw.split("#", 1)[0].strip()
        if line.startswith("["):
            section = line
        elif line and section == "[closed]":
            parts = line.split()
            closed.append((parts[0], parts[1], set(parts[2:])))
    return closed


def read_ties(text):
    """The [ties] section: [(part, part)], each a two-way tie allowed until it is mended."""
    ties, section = [], None
    for raw in text.splitlines():
        line = raw.split("#", 1)[0].strip()
        if line.startswith("["):
            section = line
        elif line and section == "[ties]":
            ties.append(tuple(sorted(line.split()[:2])))
    return ties


def part_of(path, lower):
    """The part of its folder's line a file stands in: the sub-folder right below the listed folder (`x/y/`,
    its own sub-folders in it), or, at the listed folder's top, the file's pair (`x/stem`); None in tests."""
    folder, tests = owner(os.path.dirname(path), lower)
    if folder is None or tests:
        return None, None
    rest = os.path.dirname(path)[len(folder):].strip("/")
    if rest:
        return folder, f"{folder}/{rest.split('/')[0]}/"
    return folder, f"{folder}/{os.path.splitext(os.path.basename(path))[0]}"


def two_way_ties(includes, lower):
    """The sub-folders without a line of their own that include one of their listed folder's other parts (a
    sibling sub-folder or a file pair at its top) which includes them back: [(part, part)], sorted."""
    edges = set()
    for path, target in includes:
        here, source = part_of(path, lower)
        there, sink = part_of(target, lower)
        if here is not None and here == there and source != sink:
            edges.add((source, sink))
    return sorted((a, b) for a, b in edges if a < b and (b, a) in edges and (a.endswith("/") or b.endswith("/")))


def closed_to(closed, path, is_test, target):
    """The closed header a file may not include (its tests aside), or None."""
    if is_test:
        return None
    for folder, header, files in closed:
        if target == header and path.startswith(folder + "/") and path not in files:
            return header
    return None


def closure(lower):
    """{folder: every folder it may include}: its layer, the lower folders named and theirs in turn."""
    allowed, errors = {}, []

    def visit(folder, path):
        if folder in allowed:
            return allowed[folder]
        if folder in path:
            errors.append(f"{TABLE}: the layers go round: {' > '.join(path + [folder])}")
            return set()
        mates, below = lower.get(folder, ({folder}, set()))
        reach = set(mates)
        for name in below:
            reach |= visit(name, path + [folder])
        allowed[folder] = reach
        return reach

    for folder in lower:
        visit(folder, [])
    return allowed, errors


def owner(folder, lower):
    """The folder of the table a path's folder belongs to, and whether the path is in a tests folder."""
    parts = folder.split("/")
    tests = "tests" in parts
    if tests:
        parts = parts[: parts.index("tests")]
    while parts and "/".join(parts) not in lower:
        parts.pop()
    return ("/".join(parts) if parts else None), tests


def testing_folders(folder):
    """The test-support folders a test under `folder` may include: testing/ and ui/testing/ under ui/ and app/window/."""
    found = {"testing"}
    if folder == "ui" or folder.startswith(("ui/", "app/window/")) or folder == "app/window":
        found.add("ui/testing")
    return found


def fixture_folders(folder):
    """The higher folders whose test fixtures a test under `folder` may include: a window test holds the real
    core through the windowed program's door (app/windowed/tests)."""
    if is_window(folder):
        return {"app/windowed"}
    return set()


def is_window(folder):
    return folder == "app/window" or folder.startswith("app/window/")


def core_behind_the_door(allowed, here, there):
    """Whether a window test may include `there` as the real core its window runs over: what the windowed
    program stands on besides the window and itself. The window's own code reaches only the view layer."""
    if not is_window(here) or is_window(there) or there == "app/windowed":
        return False
    return there in allowed.get("app/windowed", set())


def may_include(allowed, here, is_test, there, target_is_test):
    """Whether a file of `here` (in its tests when `is_test`) may include one of `there`."""
    if target_is_test and not is_test:
        return False
    if there in allowed.get(here, {here}):
        return True
    if not is_test:
        return False
    if there in testing_folders(here) or core_behind_the_door(allowed, here, there):
        return True
    return target_is_test and ((here + "/").startswith(there + "/") or there in fixture_folders(here))


def unused_allowances(lower, uses):
    """The allowances that no include needs: taken away one after the other (those with the fewest includes
    into their own folders first), every include in `uses` (tuples of may_include's arguments after
    `allowed`) is still allowed, so the table is never looser than the code. The lower folders of one layer
    named together count as one allowance."""
    unused, trimmed, seen = [], dict(lower), set()
    for folder, (mates, _) in sorted(lower.items()):
        if folder in seen:
            continue
        seen |= mates
        layers = []
        for name in sorted(trimmed[folder][1]):
            layer = lower.get(name, ({name}, set()))[0] & trimmed[folder][1]
            if layer not in layers:
                layers.append(layer)
        direct = lambda layer: sum(1 for use in uses if use[0] in mates and use[2] in layer)
        for layer in sorted(layers, key=lambda layer: (direct(layer), sorted(layer))):
            trial = dict(trimmed)
            for mate in mates:
                trial[mate] = (mates, trimmed[mate][1] - layer)
            allowed, _ = closure(trial)
            if all(may_include(allowed, *use) for use in uses):
                trimmed = trial
                unused.append((" ".join(sorted(mates)), " ".join(sorted(layer))))
    return unused


def main(argv):
    root = subprocess.run(["git", "rev-parse", "--show-toplevel"], capture_output=True, text=True).stdout.strip()
    root = root or os.getcwd()
    table = TABLE
    if argv[:1] == ["--table"] and len(argv) > 1:
        table = argv[1]
    with open(os.path.join(root, table), encoding="utf-8") as f:
        table_text = f.read()
    lower, exceptions, errors = read_table(table_text)
    closed = read_closed(table_text)
    allowed_ties = read_ties(table_text)
    allowed, cycle_errors = closure(lower)
    errors += cycle_errors
    files = subprocess.run(["git", "-C", root, "ls-files", "-z", "--cached", "--others", "--exclude-standard"], capture_output=True, text=True).stdout
    files = [p for p in files.split("\0") if SOURCES.search(p)]
    used = set()
    unplaced = set()
    uses = set()
    includes = []
    for path in files:
        full = os.path.join(root, path)
        if not os.path.isfile(full):
            continue
        here, is_test = owner(os.path.dirname(path), lower)
        if here is None:
            unplaced.add(os.path.dirname(path))
            continue
        with open(full, encoding="utf-8", errors="replace") as f:
            text = f.read()
        for m in INCLUDE.finditer(text):
            target = m.group(1)
            if "/" not in target:
                continue
            includes.append((path, target))
            if closed_to(closed, path, is_test, target):
                line = text.count("\n", 0, m.start()) + 1
                errors.append(f"{path}:{line}: {target} is closed to this folder: reach the core through the door")
            there, target_is_test = owner(os.path.dirname(target), lower)
            if there is None:
                unplaced.add(os.path.dirname(target))
                continue
            if may_include(allowed, here, is_test, there, target_is_test):
                uses.add((here, is_test, there, target_is_test))
                continue
            # A test folder right under app/window belongs to app in the table, yet is the window's.
            if is_test and there in testing_folders(os.path.dirname(path)):
                continue
            if (path, there) in exceptions:
                used.add((path, there))
                continue
            line = text.count("\n", 0, m.start()) + 1
            errors.append(f"{path}:{line}: {here} may not include {target} ({there} is not below it)")
    ties = two_way_ties(includes, lower)
    for a, b in ties:
        if (a, b) not in allowed_ties:
            errors.append(f"{table}: {a} and {b} include each other: move what both need below them, or fold the "
                          "sub-folder back into its parent")
    for a, b in allowed_ties:
        if (a, b) not in ties:
            errors.append(f"{table}: the tie `{a} {b}` is gone (the folders no longer include each other): remove it")
    for folder in sorted(unplaced):
        errors.append(f"{table}: the folder {folder} has no line; give it its place in the layers")
    for path, there in exceptions:
        if (path, there) not in used:
            errors.append(f"{table}: the exception `{path} {there}` is not needed (nothing there breaks the table): remove it")
    if not errors:
        for folder, name in unused_allowances(lower, uses):
            errors.append(f"{table}: {folder} may include {name}, but no include needs it: remove it from the line")
    for e in errors:
        print(f"check: layers: {e}")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
