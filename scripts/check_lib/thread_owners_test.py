#!/usr/bin/env python3
"""Tests of the thread owners check on a few files."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import thread_owners  # noqa: E402


class ThreadOwners(unittest.TestCase):
    def test_a_detached_thread_fails_with_its_line(self):
        cases = [
            ("a temporary", "void f() {\n    std::thread([] {}).detach();\n}\n", 2),
            ("a member", "void f() {\n    worker_thread_->detach();\n}\n", 2),
            ("pthread", "void f() {\n    pthread_attr_setdetachstate(&a, PTHREAD_CREATE_DETACHED);\n}\n", 2),
            ("pthread_detach", "pthread_detach(t);\n", 1),
        ]
        for what, text, line in cases:
            with self.subTest(what):
                errors = thread_owners.problems({"engine/a.cpp": text})
                self.assertEqual(len(errors), 1, errors)
                self.assertTrue(errors[0].startswith(f"engine/a.cpp:{line}: a thread"), errors[0])

    def test_a_static_holding_state_needs_its_reason(self):
        bare = "Cache& cache() {\n    static Cache c;\n    return c;\n}\n"
        errors = thread_owners.problems({"ui/a.cpp": bare})
        self.assertEqual(len(errors), 1, errors)
        self.assertTrue(errors[0].startswith("ui/a.cpp:2: a function-local static"), errors[0])
        self.assertEqual(len(thread_owners.problems({"ui/b.cpp": "int& n() {\n    thread_local int k = 0;\n"
                                                                 "    return k;\n}\n"})), 1)

    def test_explained_statics_constants_members_other_detaches_and_tests_pass(self):
        files = {
            "ui/a.cpp": "Cache& cache() {\n    // Process-wide: one cache for every window.\n    static Cache c;\n"
                        "    return c;\n}\n",
            "ui/b.cpp": "// Process-wide: the system has one clipboard.\nWriter& writer(int a,\n"
                        "               int b) {\n    static Writer w;\n    return w;\n}\n",
            "ui/c.cpp": "int f() {\n    static const int k = 1;\n    static constexpr int m = 2;\n"
                        "    static std::atomic<int> n{0};  // process-wide: names differ in the process\n"
                        "    return k + m;\n}\n",
            "ui/d.hpp": "struct S {\n    static S make(int a);\n    static_assert(true);\n};\n",
            "ui/e.cpp": "void f() {\n    scheduler.detach();\n    face->detach();\n}\n",
            "ui/tests/f_test.cpp": "void f() {\n    std::thread([] {}).detach();\n    static int n;\n}\n",
        }
        self.assertEqual(thread_owners.problems(files), [])


if __name__ == "__main__":
    unittest.main()
