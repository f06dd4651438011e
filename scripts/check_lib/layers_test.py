#!/usr/bin/env python3
"""Tests of the include-layer rules on a small table."""

import os
import sys
import unittest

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


if __name__ == "__main__":
    unittest.main()
