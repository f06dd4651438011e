#!/usr/bin/env python3
"""Tests of the contexts check on a few files."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import context_params  # noqa: E402


class ContextParams(unittest.TestCase):
    def test_a_step_taking_a_whole_context_fails_with_its_line_and_name(self):
        cases = [
            ("a reference", "void step(const CommandContext& ctx, int id);\n", 1, "step"),
            ("a copy, unnamed", "void step(int id, TickContext);\n", 1, "step"),
            ("a declaration over lines", "void step(\n    int id,\n    const IntakeContext& ctx);\n", 3, "step"),
            ("a qualified member", "bool Door::open(const CommandContext &c) {\n    return true;\n}\n", 1, "open"),
            ("a default", "void step(int a, const CommandContext* c = nullptr);\n", 1, "step"),
            ("a lambda", "auto f = [&](const CommandContext& c) { run(c); };\n", 1, "a lambda"),
            ("a function type", "std::function<void(const TickContext&)> hook;\n", 1, "void"),
        ]
        for what, text, line, name in cases:
            with self.subTest(what):
                errors = context_params.problems({"app/core/a.cpp": text})
                self.assertEqual(len(errors), 1, errors)
                self.assertTrue(errors[0].startswith(f"app/core/a.cpp:{line}: {name} takes"), errors[0])

    def test_entry_points_tests_and_other_uses_pass(self):
        files = {
            "app/core/a.hpp": (
                "void run_command(const CommandContext& ctx, const Command& command);\n"
                "void run_loop_pass(\n    const IntakeContext& ctx);\n"
                "struct LinkParts {\n    const CommandContext& cmd;\n};\n"
                "CommandContext AppCore::command_context() {\n"
                "    const CommandContext made = CommandContext{store(), tell()};\n"
                "    run(CommandContext{store()}, TickContextual(x));\n"
                "    return made;\n}\n"
                "// a comment: void step(const CommandContext& ctx);\n"
                "const char* text = \"void step(const CommandContext& ctx)\";\n"
                "const CommandContext& held = other(x);\n"
            ),
            "app/core/commands/tests/a_test.cpp": "void helper(const CommandContext& ctx);\n",
        }
        self.assertEqual(context_params.problems(files), [])


if __name__ == "__main__":
    unittest.main()
