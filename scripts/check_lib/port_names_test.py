#!/usr/bin/env python3
"""Tests of the ports check on a few files."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import port_names  # noqa: E402

CLEAN = "class TorrentPort {\n    virtual void start_torrent(std::uint64_t id, bool show) {}\n};\n"


class PortNames(unittest.TestCase):
    def test_a_port_naming_the_core_fails_with_its_line(self):
        cases = [
            ("a parameter", "class P {\n    virtual void run(AppCore& core);\n};\n", 2),
            ("a forward declaration", "namespace kzo::app {\nstruct AppCore;\n}\n", 2),
            ("the header", '#include "app/core/app_core.hpp"\n', 1),
            ("the header behind a comment", '#include "app/core/app_core.hpp"  // the core\n', 1),
        ]
        for what, text, line in cases:
            with self.subTest(what):
                errors = port_names.problems({"app/core/ports/p.hpp": text})
                self.assertEqual(len(errors), 1)
                self.assertTrue(errors[0].startswith(f"app/core/ports/p.hpp:{line}:"), errors[0])

    def test_a_clean_port_a_comment_and_a_longer_name_pass(self):
        files = {
            "app/core/ports/a.hpp": CLEAN,
            "app/core/ports/b.hpp": "// Never takes AppCore&: the core binds it.\nAppCoreish x;\n",
        }
        self.assertEqual(port_names.problems(files), [])


    def test_only_the_object_its_wiring_and_its_shutdown_take_the_core(self):
        taking = "void run(AppCore& core);\nbool look(const AppCore &core);\n"
        cases = [
            ("a component", "app/core/torrents/t.cpp", 2),
            ("a header at the core's root", "app/core/tray_menu.hpp", 2),
            ("the object", "app/core/app_core.cpp", 0),
            ("the wiring", "app/core/program/program_services.cpp", 0),
            ("the ports' defaults", "app/core/port_defaults.cpp", 0),
            ("the shutdown", "app/core/shutdown.hpp", 0),
            ("a test's helper", "app/core/tests/fake_services.hpp", 2),
            ("a folder's test", "app/core/commands/tests/c_test.cpp", 2),
            ("the wiring's tests", "app/core/program/tests/p_test.cpp", 2),
            ("another file of the wiring's folder", "app/core/program/program_parts.cpp", 2),
            ("a name that only starts like the object's", "app/core/shutdown_order.cpp", 2),
        ]
        for what, path, count in cases:
            with self.subTest(what):
                errors = port_names.core_takers({path: taking})
                self.assertEqual(len(errors), count, errors)
                if count:
                    self.assertTrue(errors[0].startswith(f"{path}:1:"), errors[0])

    def test_a_comment_a_pointer_and_a_longer_name_pass(self):
        text = "// Never takes AppCore&.\nAppCore* core;\nAppCoreish& x;\nstd::unique_ptr<AppCore> c;\n"
        self.assertEqual(port_names.core_takers({"app/core/a.cpp": text}), [])


if __name__ == "__main__":
    unittest.main()
