#!/usr/bin/env python3
"""The function-length gate: no function body over the limit outside the allowlist, which may only shrink.

The allowlist holds one `path name lines` per line. An entry's function may not grow past its recorded
length; an entry whose function is now within the limit or gone must be removed; an entry must have been in
the allowlist's first committed version, at no more than its length there.

Usage: length_gate.py [--write-allowlist] [--limit N] [--allowlist FILE]
  run from anywhere inside the repository; --write-allowlist rewrites the list from the tree.
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import function_lengths  # noqa: E402

LIMIT = 80
ALLOWLIST = "scripts/check_lib/long_functions.txt"


def git(root, *args):
    return subprocess.run(["git", "-C", root, *args], capture_output=True, text=True)


def long_bodies(root, limit):
    """{(path, name): longest length} of the tracked sources' bodies over the limit."""
    files = git(root, "ls-files", "-z", "--cached", "--others", "--exclude-standard", "--", "*.cpp", "*.hpp").stdout.split("\0")
    found = {}
    for path in filter(None, files):
        full = os.path.join(root, path)
        if not os.path.isfile(full):
            continue
        with open(full, encoding="utf-8", errors="replace") as f:
            text = f.read()
        for _, name, length in function_lengths.bodies(text):
            if length > limit:
                key = (path, name)
                found[key] = max(found.get(key, 0), length)
    return found


def parse(text, where):
    """{(path, name): length} of an allowlist's text; errors for lines that are not `path name lines`."""
    entries, errors = {}, []
    for number, line in enumerate(text.splitlines(), 1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        parts = line.split()
        if len(parts) != 3 or not parts[2].isdigit():
            errors.append(f"{where}:{number}: not `path name lines`: {line}")
            continue
        entries[(parts[0], parts[1])] = int(parts[2])
    return entries, errors


def first_version(root, allowlist):
    """The allowlist's first committed text, or None with the reason when history cannot tell."""
    if git(root, "rev-parse", "--is-shallow-repository").stdout.strip() != "false":
        # A shallow clone's oldest commit would look like the one that added every file.
        return None, "no full git history here (a shallow clone or no repository)"
    added = git(root, "log", "--diff-filter=A", "--format=%H", "--", allowlist)
    if added.returncode != 0:
        return None, "no git history"
    commits = added.stdout.split()
    if not commits:
        return None, "the allowlist is not committed yet"
    shown = git(root, "show", f"{commits[-1]}:{allowlist}")
    if shown.returncode != 0:
        return None, f"cannot read the allowlist at {commits[-1][:12]}"
    return renamed_since(root, commits[-1], shown.stdout), None


def renamed_since(root, commit, text):
    """The allowlist's text with each path a file has been moved to since `commit` (git's rename detection),
    so a moved file keeps its entries."""
    diff = git(root, "diff", "-M", "--name-status", commit, "--")
    moves = {}
    for line in diff.stdout.splitlines():
        parts = line.split("\t")
        if len(parts) == 3 and parts[0].startswith("R"):
            moves[parts[1]] = parts[2]
    out = []
    for line in text.splitlines():
        parts = line.split()
        if len(parts) == 3 and not line.startswith("#") and parts[0] in moves:
            line = " ".join([moves[parts[0]], parts[1], parts[2]])
        out.append(line)
    return "\n".join(out) + "\n"


def write_allowlist(root, allowlist, limit):
    found = long_bodies(root, limit)
    with open(os.path.join(root, allowlist), "w", encoding="utf-8") as f:
        f.write(f"# Function bodies over {limit} lines: `path name lines`. The list may only shrink (scripts/check).\n")
        for (path, name), length in sorted(found.items()):
            f.write(f"{path} {name} {length}\n")
    print(f"wrote {len(found)} entries to {allowlist}")
    return 0


def check(root, allowlist, limit):
    errors = []
    full = os.path.join(root, allowlist)
    text = open(full, encoding="utf-8").read() if os.path.isfile(full) else ""
    entries, problems = parse(text, allowlist)
    errors += problems
    found = long_bodies(root, limit)
    for (path, name), length in sorted(found.items()):
        allowed = entries.get((path, name))
        if allowed is None:
            errors.append(f"{path}: {name} is {length} lines, over {limit}: split it")
        elif length > allowed:
            errors.append(f"{path}: {name} grew to {length} lines past its allowlisted {allowed}: split it")
    for (path, name), allowed in sorted(entries.items()):
        if (path, name) not in found:
            errors.append(f"{allowlist}: {path} {name} is now within {limit} lines or gone: remove it from the "
                          "allowlist")
    first, why = first_version(root, allowlist)
    if first is None:
        print(f"check: lengths: {why}; not compared with the allowlist's first version")
    else:
        original, _ = parse(first, f"{allowlist} (first version)")
        for key, allowed in sorted(entries.items()):
            if key not in original:
                errors.append(f"{allowlist}: {key[0]} {key[1]} was not in the allowlist's first version: split "
                              "the function instead")
            elif allowed > original[key]:
                errors.append(f"{allowlist}: {key[0]} {key[1]} is recorded at {allowed} lines, more than the "
                              f"{original[key]} of the first version")
    for e in errors:
        print(f"check: lengths: {e}")
    return 1 if errors else 0


def main(argv):
    root = git(os.getcwd(), "rev-parse", "--show-toplevel").stdout.strip() or os.getcwd()
    limit, allowlist, write = LIMIT, ALLOWLIST, False
    args = iter(argv)
    for a in args:
        if a == "--write-allowlist":
            write = True
        elif a == "--limit":
            limit = int(next(args))
        elif a == "--allowlist":
            allowlist = next(args)
        else:
            print(__doc__, file=sys.stderr)
            return 2
    return write_allowlist(root, allowlist, limit) if write else check(root, allowlist, limit)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
