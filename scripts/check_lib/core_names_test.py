#!/usr/bin/env python3
"""Tests of the door check on a few files."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import core_names  # noqa: E402

CLEAN = '#include "app/window/door/window_model.hpp"\nvoid draw(WindowModel& door);\n'
NAMED = "struct Holder {\n    std::unique_ptr<app::AppCore> core;\n};\n"
INCLUDED = '// a test\n#include "app/core/app_core.hpp"\n'


class CoreNames(unittest.TestCase):
    def test_a_window_file_naming_the_core_fails_with_its_line(self):
        cases = [
            ("the name", NAMED, "app/window/main/x.cpp:2:"),
            ("the header", INCLUDED, "app/window/main/x.cpp:2:"),
        ]
        for what, text, where in cases:
            with self.subTest(what):
                errors = core_names.problems({"app/window/main/x.cpp": text}, [])
                self.assertEqual(len(errors), 1)
                self.assertTrue(errors[0].startswith(where), errors[0])

    def test_neither_the_door_nor_the_window_loop_may_name_it(self):
        paths = ["app/window/door/core_window_model.cpp", "app/window/main/start/run_window.cpp"]
        errors = core_names.problems({path: NAMED for path in paths}, [])
        self.assertEqual([e.split(":")[0] for e in errors], paths)

    def test_a_longer_name_and_a_clean_file_pass(self):
        files = {"app/window/a.cpp": CLEAN, "app/window/b.cpp": "AppCoreish x; MyAppCore y;\n"}
        self.assertEqual(core_names.problems(files, []), [])

    def test_a_waiting_file_passes_until_it_no_longer_names_it(self):
        self.assertEqual(core_names.problems({"app/window/t.hpp": NAMED}, ["app/window/t.hpp"]), [])
        for what, files in [("converted", {"app/window/t.hpp": CLEAN}), ("gone", {})]:
            with self.subTest(what):
                errors = core_names.problems(files, ["app/window/t.hpp"])
                self.assertEqual(len(errors), 1)
                self.assertIn("remove it from the list", errors[0])

    def test_the_list_skips_comments_and_blank_lines(self):
        self.assertEqual(core_names.read_waiting("# why\n\napp/window/t.hpp\n"), ["app/window/t.hpp"])


if __name__ == "__main__":
    unittest.main()
