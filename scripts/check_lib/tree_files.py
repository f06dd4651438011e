"""What the checks of the tree share: the repository's source files as git knows them, and the report."""

import os
import subprocess


def repository_root():
    return subprocess.run(["git", "rev-parse", "--show-toplevel"], capture_output=True, text=True).stdout.strip()


def tracked_sources(sources, *pathspecs):
    """The text of each file git tracks (or would track) under `pathspecs` whose path `sources` matches, by
    path from the repository's root."""
    root = repository_root()
    tracked = subprocess.run(["git", "-C", root, "ls-files", "-z", "--cached", "--others", "--exclude-standard",
                              "--", *pathspecs], capture_output=True, text=True).stdout.split("\0")
    files = {}
    for path in filter(None, tracked):
        full = os.path.join(root, path)
        if sources.search(path) and os.path.isfile(full):
            with open(full, encoding="utf-8", errors="replace") as f:
                files[path] = f.read()
    return files


def report(label, errors):
    for error in errors:
        print(f"check: {label}: {error}")
    return 1 if errors else 0
