#!/usr/bin/env python3
"""Tests of the documents' path check on a small tree."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import doc_paths  # noqa: E402

TRACKED = ["README.md", "docs/window.md", "docs/server.md", "engine/task/task.cpp", "scripts/run"]


class DocPaths(unittest.TestCase):
    def problems(self, page, text):
        return [(line, path) for _, line, path in doc_paths.missing([(page, text)], TRACKED)]

    def test_cases(self):
        cases = [
            ("a tracked file", "see `engine/task/task.cpp`", []),
            ("a tracked folder, with its slash", "in `engine/task/` and `engine/`", []),
            ("a command with its arguments", "`scripts/run ARGS`", []),
            ("a file that is gone", "see `engine/task/gone.cpp`", [(1, "engine/task/gone.cpp")]),
            ("a data-folder path", "`logs/kzo.log` and `<data>/engine/x.json`", []),
            ("an address", "`https://example.org/engine/x`", []),
            ("a link beside the page", "[the server](server.md)", []),
            ("a link to a page that is gone", "\n[old](old.md)", [(2, "docs/old.md")]),
            ("a link out of the tree's top folders", "[x](../nothere/a.md)", [(1, "nothere/a.md")]),
            ("a link to the web", "[x](https://example.org/a.md)", []),
        ]
        for what, text, expected in cases:
            with self.subTest(what):
                self.assertEqual(self.problems("docs/window.md", text), expected)

    def test_the_readme_links_into_docs(self):
        self.assertEqual(self.problems("README.md", "[w](docs/window.md) [x](docs/x.md)"), [(1, "docs/x.md")])


if __name__ == "__main__":
    unittest.main()
