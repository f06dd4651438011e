#!/usr/bin/env python3
"""Tests of the test variables check on a few files."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_variables  # noqa: E402


class TestVariables(unittest.TestCase):
    def test_a_direct_read_outside_the_gate_fails_with_its_line(self):
        cases = [
            ("getenv", 'bool on() {\n    return std::getenv("KZO_TEST_ACTIVE") != nullptr;\n}\n', 2),
            ("env_var", 'auto v = platform::env_var("KZO_OFFSCREEN");\n', 1),
            ("the crash switch", 'return env_var( "KZO_CRASH_TEST") == "1";\n', 1),
        ]
        for what, text, line in cases:
            with self.subTest(what):
                errors = test_variables.problems({"app/core/a.cpp": text})
                self.assertEqual(len(errors), 1)
                self.assertTrue(errors[0].startswith(f"app/core/a.cpp:{line}:"), errors[0])

    def test_the_gate_tests_comments_and_other_variables_pass(self):
        read = 'auto v = std::getenv("KZO_TEST_SCREEN");\n'
        files = {
            "platform/files/test_hooks.cpp": 'env_var("KZO_OFFSCREEN")\n',
            "ui/kit/tests/sentence_test.cpp": read,
            "testing/headless_process.hpp": read,
            "bench/run.cpp": read,
            "app/core/b.cpp": '// std::getenv("KZO_TEST_ACTIVE") is read through the gate\n'
                              'auto w = platform::env_var("KZO_OFFSCREEN_AT");\n'
                              'auto t = platform::test_hook("KZO_TEST_TRACE");\n',
        }
        self.assertEqual(test_variables.problems(files), [])


if __name__ == "__main__":
    unittest.main()
