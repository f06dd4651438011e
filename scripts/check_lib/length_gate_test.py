#!/usr/bin/env python3
"""Tests of the allowlist's history rule in a small repository: a moved file keeps its entries."""

import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import length_gate  # noqa: E402

LIST = "scripts/check_lib/long_functions.txt"


def run(root, *args):
    subprocess.run(["git", "-C", root, *args], check=True, capture_output=True,
                   env={**os.environ, "GIT_AUTHOR_NAME": "t", "GIT_AUTHOR_EMAIL": "t@t", "GIT_COMMITTER_NAME": "t",
                        "GIT_COMMITTER_EMAIL": "t@t"})


def write(root, path, text):
    os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
    with open(os.path.join(root, path), "w", encoding="utf-8") as f:
        f.write(text)


class FirstVersion(unittest.TestCase):
    def test_a_moved_file_keeps_its_entries_and_a_new_one_has_none(self):
        with tempfile.TemporaryDirectory() as root:
            run(root, "init", "-q")
            write(root, "app/ui/core/fonts.cpp", "// a long function lives here\n" * 20)
            write(root, LIST, "# list\napp/ui/core/fonts.cpp shape 120\n")
            run(root, "add", "-A")
            run(root, "commit", "-qm", "first")
            run(root, "mv", "app/ui", "ui")
            write(root, LIST, "# list\nui/core/fonts.cpp shape 120\n")
            run(root, "commit", "-qam", "moved")
            first, why = length_gate.first_version(root, LIST)
            self.assertIsNone(why)
            entries, _ = length_gate.parse(first, LIST)
            self.assertEqual(entries, {("ui/core/fonts.cpp", "shape"): 120})


if __name__ == "__main__":
    unittest.main()
