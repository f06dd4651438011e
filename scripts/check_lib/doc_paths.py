#!/usr/bin/env python3
"""The documents' path check: every repository path the README or a page under docs/ names (in backticks or
as a link) is a file or folder that git has. A path counts when its first folder is one of the repository's
top folders (so `logs/kzo.log`, a path in the data folder, is not read as one; a data-folder path that starts
like a top folder is written `<data>/remote/devices.json`).

Usage: doc_paths.py   run from anywhere inside the repository.
"""

import os
import re
import subprocess
import sys

CODE = re.compile(r"`([^`\n]+)`")
LINK = re.compile(r"\]\(([^)\s#]+)(?:#[^)]*)?\)")
TOKEN = re.compile(r"^[A-Za-z0-9_.\-/]+$")


def named_paths(text, page_folder):
    """(line, path, is a link) of every path-like name in a page: backticked words and relative link targets."""
    found = []
    for number, line in enumerate(text.splitlines(), 1):
        for m in CODE.finditer(line):
            for word in m.group(1).split():
                word = word.rstrip(".,:;")
                if "/" in word.rstrip("/") and TOKEN.match(word) and not word.startswith(("/", "./", "../")):
                    found.append((number, word.rstrip("/"), False))
        for m in LINK.finditer(line):
            target = m.group(1)
            if "://" in target or target.startswith(("mailto:", "/")):
                continue
            found.append((number, os.path.normpath(os.path.join(page_folder, target)), True))
    return found


def missing(pages, tracked):
    """(page, line, path) of each link target, and each backticked path whose top folder is the
    repository's, that git has not."""
    files = set(tracked)
    folders = {os.path.dirname(f) for f in files}
    folders |= {"/".join(f.split("/")[:i]) for f in folders for i in range(1, f.count("/") + 1)}
    tops = {f.split("/", 1)[0] for f in files if "/" in f}
    out = []
    for page, text in pages:
        for number, path, link in named_paths(text, os.path.dirname(page)):
            if not link and path.split("/", 1)[0] not in tops:
                continue
            if path not in files and path not in folders:
                out.append((page, number, path))
    return out


def main():
    root = subprocess.run(["git", "rev-parse", "--show-toplevel"], capture_output=True, text=True).stdout.strip()
    root = root or os.getcwd()
    tracked = subprocess.run(["git", "-C", root, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                             capture_output=True, text=True).stdout.split("\0")
    tracked = [t for t in tracked if t and os.path.exists(os.path.join(root, t))]
    pages = [p for p in tracked if p == "README.md" or (p.startswith("docs/") and p.endswith(".md"))]
    texts = []
    for page in pages:
        with open(os.path.join(root, page), encoding="utf-8") as f:
            texts.append((page, f.read()))
    problems = missing(texts, tracked)
    for page, number, path in problems:
        print(f"check: docs: {page}:{number}: names {path}, which the repository does not have")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
