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

    def test_a_namespace_scope_variable_holding_state_needs_its_reason(self):
        flagged = [
            ("in an anonymous namespace", "namespace {\nstd::mutex g_mutex;\n}  // namespace\n", 2),
            ("a file-scope static", "static int g_count = 0;\n", 1),
            ("braced", "std::atomic<bool> g_on{false};\n", 1),
            ("a template type", "std::map<std::string, int> g_names;\n", 1),
            ("a function type", "std::function<void(int)> g_hook;\n", 1),
            ("thread_local", "thread_local std::vector<int> t_stack;\n", 1),
            ("constinit but not const", "constinit int g_level = 0;\n", 1),
            ("volatile", "volatile sig_atomic_t g_child = 0;\n", 1),
            ("a pointer", "Display* g_display = nullptr;\n", 1),
            ("an array", "static char g_buffer[64];\n", 1),
            ("a static member", "std::atomic<int> Counter::count_{0};\n", 1),
            ("a non-const table with C linkage", "extern \"C\" Table g_table = {};\n", 1),
            ("a blank line after the comment", "// Process-wide: one sink.\n\nstd::mutex g_mutex;\n", 3),
            ("the comment four lines up", "// Process-wide.\nnamespace a {\nnamespace b {\nnamespace {\n"
                                          "int g_n = 0;\n", 5),
            ("after a raw string", "constexpr auto k = R\"X(\nint a = 1;\n)X\";\nint g_n = 0;\n", 4),
        ]
        for what, text, line in flagged:
            with self.subTest(what):
                errors = thread_owners.problems({"ui/a.cpp": text})
                self.assertEqual(len(errors), 1, errors)
                self.assertTrue(errors[0].startswith(f"ui/a.cpp:{line}: a variable at namespace scope"), errors[0])

    def test_namespace_scope_constants_declarations_and_explained_variables_pass(self):
        passing = [
            ("const", "const int kLimit = 3;\nstatic const char* const kName = \"a\";\n"),
            ("constexpr", "constexpr std::string_view kText = \"a\";\ninline constexpr int kN = 1;\n"),
            ("constinit const", "constinit const int kN = 1;\n"),
            ("a pointer to const", "static const char* kNames[] = {\"a\"};\n"),
            ("a function", "int count(int a);\nstd::string name() {\n    return {};\n}\n"
                           "std::map<int, int> make(std::pair<int, int> p = {});\n"),
            ("a defaulted operator", "Hasher& Hasher::operator=(Hasher&&) noexcept = default;\n"
                                     "bool operator==(const A&, const A&) = default;\n"),
            ("a const table with C linkage", "extern \"C\" const Table kTable = {};\n"),
            ("a declaration", "extern int g_elsewhere;\nclass Window;\nstruct Item;\n"),
            ("type definitions", "struct Item {\n    int n = 0;\n};\nenum class Kind { A };\n"
                                 "using Name = std::string;\ntypedef int Handle;\nnamespace fs = std::filesystem;\n"),
            ("a template", "template <class T>\nstruct Box;\n"),
            ("a reason on the line", "std::mutex g_mutex;  // process-wide: guards the one log file\n"),
            ("a reason above", "// Process-wide: the handler has only globals.\nnamespace {\n"
                               "volatile sig_atomic_t g_child = 0;\n"),
            ("a raw string's text", "constexpr auto k = R\"JS(\nvar a = 1;\nout vec2 v_uv;\n)JS\";\n"),
            ("a test", None),
        ]
        for what, text in passing:
            with self.subTest(what):
                path, body = ("ui/tests/a_test.cpp", "int g_n = 0;\n") if text is None else ("ui/a.cpp", text)
                self.assertEqual(thread_owners.problems({path: body}), [])


if __name__ == "__main__":
    unittest.main()
