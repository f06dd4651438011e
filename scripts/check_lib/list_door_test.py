#!/usr/bin/env python3
"""Tests of the list door check on a few files."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import list_door  # noqa: E402


class ListDoor(unittest.TestCase):
    def test_a_bump_outside_the_list_fails_with_its_line(self):
        cases = [
            ("through the context", "app/core/tick/a.cpp", "void f() {\n    ctx.list.mark_list_changed();\n}\n", 2),
            ("on the core", "app/core/shutdown.cpp", "core.mark_list_changed();\n", 1),
            ("a test", "app/core/tick/tests/a_test.cpp", "\n\ncore->mark_list_changed();  // a change\n", 3),
            ("the torrent layer's own", "torrent/t.cpp", "x();\nmark_list_changed(session);\n", 2),
            ("after a closed block comment", "app/w.cpp", "/* a */ list.mark_list_changed();\n", 1),
        ]
        for what, path, text, line in cases:
            with self.subTest(what):
                errors = list_door.problems({path: text})
                self.assertEqual(len(errors), 1, errors)
                self.assertTrue(errors[0].startswith(f"{path}:{line}:"), errors[0])

    def test_a_cast_round_a_records_const_outside_the_list_fails(self):
        cases = [
            ("an item", "app/core/tick/a.cpp", "auto* i = const_cast<model::Item*>(list.find_item(id));\n", 1),
            ("the items", "app/window/w.cpp", "\nconst_cast<std::vector<model::Item>&>(list.items()).clear();\n", 2),
            ("a queue", "app/core/b.cpp", "const_cast< kzo::model::Queue &>(q).sync = true;\n", 1),
            ("the list", "app/core/tests/t.cpp", "const_cast<app::ListState&>(door.list());\n", 1),
        ]
        for what, path, text, line in cases:
            with self.subTest(what):
                errors = list_door.problems({path: text})
                self.assertEqual(len(errors), 1, errors)
                self.assertTrue(errors[0].startswith(f"{path}:{line}:"), errors[0])
                self.assertIn("const_cast", errors[0])

    def test_the_list_comments_strings_and_longer_names_pass(self):
        files = {
            "app/core/view/list/list_state.hpp": "void mark_list_changed() { ++revision_; }\n",
            "app/core/view/list/tests/t.cpp": "list.mark_list_changed();\n",
            "app/core/a.cpp": "// never mark_list_changed() here\nlog(\"mark_list_changed\");\n",
            "app/core/b.cpp": "/* mark_list_changed()\n   mark_list_changed() */\nx();\n",
            "app/core/c.cpp": "mark_list_changed_by_hand();\nremark_list_changed();\n",
            "app/core/view/list/list_state.cpp": "return const_cast<model::Item*>(found);\n",
            "app/core/d.cpp": "const_cast<char*>(data.data());\nconst_cast<ItemView&>(v);\n// const_cast<Item&>\n",
        }
        self.assertEqual(list_door.problems(files), [])


if __name__ == "__main__":
    unittest.main()
