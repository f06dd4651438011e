#!/usr/bin/env python3
"""Tests of the include-layer rules on a small table."""

import io
import os
import subprocess
import sys
import tempfile
import unittest
import unittest.mock

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import layers  # noqa: E402

TABLE = """
platform:
json: platform
engine/net: json
engine/part engine/plan: engine/net
engine/task: engine/part
app/core: engine/task
app/core/jobs: engine/task
app/core/view: engine/task
app/window/door: app/core/view
app/window/main: app/window/door
app/windowed: app/window/main app/core app/core/jobs
[exceptions]
engine/net/url.hpp engine/task
"""

# (what the case shows, including folder, in its tests, included folder, included from tests, allowed)
CASES = [
    ("its own folder", "engine/net", False, "engine/net", False, True),
    ("a lower folder named", "engine/net", False, "json", False, True),
    ("a folder below a lower one", "engine/task", False, "platform", False, True),
    ("a layer-mate", "engine/part", False, "engine/plan", False, True),
    ("a higher folder", "engine/net", False, "engine/task", False, False),
    ("a higher folder from a test", "engine/net", True, "engine/task", False, False),
    ("testing/ from a test", "platform", True, "testing", False, True),
    ("testing/ from a library", "platform", False, "testing", False, False),
    ("a lower folder's test fixture from a test", "engine/task", True, "engine/net", True, True),
    ("a test fixture from a library", "engine/task", False, "engine/net", True, False),
    ("the fixture of the folder above from a test", "app/core/jobs", True, "app/core", True, True),
    ("the folder above itself from a test", "app/core/jobs", True, "app/core", False, False),
    ("the windowed program's fixture from a window test", "app/window/main", True, "app/windowed", True, True),
    ("the windowed program's fixture from a window library", "app/window/main", False, "app/windowed", True, False),
    ("the windowed program itself from a window test", "app/window/main", True, "app/windowed", False, False),
    ("the windowed program's fixture from a core test", "app/core", True, "app/windowed", True, False),
    ("the core behind the door from a window test", "app/window/main", True, "app/core/jobs", False, True),
    ("the core behind the door from a window library", "app/window/main", False, "app/core/jobs", False, False),
    ("the view layer from a window library", "app/window/main", False, "app/core/view", False, True),
    ("a higher window folder from a window test", "app/window/door", True, "app/window/main", False, False),
    ("the core from a core test is no door", "app/core/jobs", True, "app/core", False, False),
]


class Layers(unittest.TestCase):
    def setUp(self):
        self.lower, self.exceptions, errors = layers.read_table(TABLE)
        self.assertEqual(errors, [])
        self.allowed, errors = layers.closure(self.lower)
        self.assertEqual(errors, [])

    def test_cases(self):
        for what, here, is_test, there, target_is_test, expected in CASES:
            with self.subTest(what):
                self.assertEqual(layers.may_include(self.allowed, here, is_test, there, target_is_test), expected)

    def test_sub_folders_belong_to_the_nearest_listed_folder(self):
        self.assertEqual(layers.owner("engine/net/pac_runner", self.lower), ("engine/net", False))
        self.assertEqual(layers.owner("engine/part/tests/programs", self.lower), ("engine/part", True))
        self.assertEqual(layers.owner("engine/first", self.lower), (None, False))

    def test_exceptions_are_read(self):
        self.assertEqual(self.exceptions, [("engine/net/url.hpp", "engine/task")])

    def test_a_cycle_and_an_unknown_folder_are_errors(self):
        lower, _, errors = layers.read_table("a: b\nb: a\nc: d\n")
        self.assertEqual(errors, ["scripts/check_lib/layers.txt: c names d, which has no line of its own"])
        _, errors = layers.closure(lower)
        self.assertTrue(any("go round" in e for e in errors))

    def test_an_allowance_no_include_needs_is_named(self):
        lower, _, _ = layers.read_table("platform:\njson: platform\ni18n: platform\nengine/a engine/b: json\napp: engine/a i18n json\n")
        # app includes engine/b (a layer-mate of engine/a) and platform: i18n and json are not needed, the
        # layer engine/a engine/b is, and platform comes through it; nothing in i18n includes platform.
        uses = {("app", False, "engine/b", False), ("app", False, "platform", False)}
        self.assertEqual(layers.unused_allowances(lower, uses), [("app", "i18n"), ("app", "json"), ("i18n", "platform")])
        uses |= {("app", False, "i18n", False), ("i18n", False, "platform", False)}
        # platform now comes through i18n: engine/a's json is not needed either.
        self.assertEqual(layers.unused_allowances(lower, uses),
                         [("app", "json"), ("engine/a engine/b", "json"), ("json", "platform")])
        self.assertEqual(layers.unused_allowances(lower, set()), [("app", "engine/a"), ("app", "i18n"), ("app", "json"),
                                                                  ("engine/a engine/b", "json"), ("i18n", "platform"),
                                                                  ("json", "platform")])

    def test_a_closed_header_is_open_only_to_the_files_named(self):
        closed = layers.read_closed(TABLE + "[closed]\napp/window app/core/app_core.hpp app/window/door/door.cpp\n")
        self.assertEqual(closed, [("app/window", "app/core/app_core.hpp", {"app/window/door/door.cpp"})])
        core = "app/core/app_core.hpp"
        self.assertIsNone(layers.closed_to(closed, "app/window/door/door.cpp", False, core))
        self.assertEqual(layers.closed_to(closed, "app/window/main/list.cpp", False, core), core)
        self.assertIsNone(layers.closed_to(closed, "app/window/main/tests/list_test.cpp", True, core))
        self.assertIsNone(layers.closed_to(closed, "app/headless/server.cpp", False, core))
        self.assertIsNone(layers.closed_to(closed, "app/window/main/list.cpp", False, "app/core/view/list/list_state.hpp"))
        # The section does not disturb the table.
        _, _, errors = layers.read_table(TABLE + "[closed]\napp/window app/core/app_core.hpp\n")
        self.assertEqual(errors, [])


# (what the case shows, the includes [(file, included file)], the ties expected)
TIES = [
    ("two sibling sub-folders both ways", [("app/window/main/tray/a.cpp", "app/window/main/names/b.hpp"),
                                            ("app/window/main/names/b.cpp", "app/window/main/tray/c.hpp")],
     [("app/window/main/names/", "app/window/main/tray/")]),
    ("a sub-folder and a file pair at the top", [("app/window/main/main_frame.cpp", "app/window/main/tray/t.hpp"),
                                                 ("app/window/main/tray/t.cpp", "app/window/main/main_frame.hpp")],
     [("app/window/main/main_frame", "app/window/main/tray/")]),
    ("one way only", [("app/window/main/tray/a.cpp", "app/window/main/names/b.hpp"),
                      ("app/window/main/tray/a.cpp", "app/window/main/main_frame.hpp")], []),
    ("a sub-folder's own sub-folder is part of it", [("app/window/main/tray/x/a.cpp", "app/window/main/names/b.hpp"),
                                                    ("app/window/main/names/b.cpp", "app/window/main/tray/c.hpp")],
     [("app/window/main/names/", "app/window/main/tray/")]),
    ("two files at the top are no folders", [("app/window/main/a.cpp", "app/window/main/b.hpp"),
                                             ("app/window/main/b.cpp", "app/window/main/a.hpp")], []),
    ("a folder with a line of its own stands in the table", [("app/core/jobs/a.cpp", "app/core/b.hpp"),
                                                            ("app/core/b.cpp", "app/core/jobs/a.hpp")], []),
    ("tests are no part of a folder's ties", [("app/window/main/tray/tests/a_test.cpp", "app/window/main/names/b.hpp"),
                                              ("app/window/main/names/b.cpp", "app/window/main/tray/c.hpp")], []),
]


class Ties(unittest.TestCase):
    def test_cases(self):
        lower, _, errors = layers.read_table(TABLE)
        self.assertEqual(errors, [])
        for what, includes, expected in TIES:
            with self.subTest(what):
                self.assertEqual(layers.two_way_ties(includes, lower), expected)

    def test_the_allowed_ties_are_read_and_stand_apart_from_the_table(self):
        text = TABLE + "[ties]\napp/window/main/names/ app/window/main/tray/\n"
        self.assertEqual(layers.read_ties(text), [("app/window/main/names/", "app/window/main/tray/")])
        self.assertEqual(layers.read_table(text)[2], [])

    def run_check(self, files, ties=""):
        """The whole check over a small repository: its messages and its exit code."""
        with tempfile.TemporaryDirectory() as root:
            for path, text in files.items():
                os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                    f.write(text)
            os.makedirs(os.path.join(root, "scripts/check_lib"))
            with open(os.path.join(root, layers.TABLE), "w", encoding="utf-8") as f:
                f.write("base:\nmain: base\n" + ties)
            subprocess.run(["git", "init", "-q", root], check=True)
            here = os.getcwd()
            os.chdir(root)
            try:
                with unittest.mock.patch("sys.stdout", new_callable=io.StringIO) as out:
                    code = layers.main([])
            finally:
                os.chdir(here)
            return out.getvalue(), code

    def test_a_tree_with_a_two_way_tie_fails_and_one_without_passes(self):
        files = {"base/b.hpp": "", "main/top.hpp": '#include "base/b.hpp"\n',
                 "main/tray/t.hpp": '#include "main/names/n.hpp"\n', "main/names/n.hpp": ""}
        self.assertEqual(self.run_check(files), ("", 0))
        files["main/names/n.cpp"] = '#include "main/tray/t.hpp"\n'
        out, code = self.run_check(files)
        self.assertEqual(code, 1)
        self.assertIn("main/names/ and main/tray/ include each other", out)
        # A tie the table still allows passes; an allowance the tree no longer needs is an error.
        self.assertEqual(self.run_check(files, "[ties]\nmain/names/ main/tray/\n"), ("", 0))
        del files["main/names/n.cpp"]
        out, code = self.run_check(files, "[ties]\nmain/names/ main/tray/\n")
        self.assertEqual(code, 1)
        self.assertIn("the tie `main/names/ main/tray/` is gone", out)


if __name__ == "__main__":
    unittest.main()
