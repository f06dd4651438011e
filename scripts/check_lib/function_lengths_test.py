#!/usr/bin/env python3
"""Tests of the function-length scanner on the C++ shapes that fool a brace counter."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import function_lengths  # noqa: E402

# (what the case shows, source, expected [(first line, name, length)])
CASES = [
    ("a plain function", "int f() {\n    return 1;\n}\n", [(1, "f", 3)]),
    ("braces in a raw string are text", 'void g() {\n    auto t = R"x(\n{ } }\n)x";\n}\nvoid h() {\n}\n',
     [(1, "g", 5), (6, "h", 2)]),
    ("braces in a prefixed raw string, a string and a character are text",
     "void g() {\n    auto a = u8R\"(})\";\n    auto b = \"}\";\n    char c = '}';\n}\n", [(1, "g", 5)]),
    ("braces in comments are text", "void g() {\n    // }\n    /* { */\n}\n", [(1, "g", 4)]),
    ("a constructor's brace initializers are no body; its length starts at the `:`",
     "struct S {\n    S(int a, int b)\n        : a_(a),\n          b_{b} {\n        go();\n    }\n    int a_;\n"
     "    int b_;\n};\n", [(3, "S", 4)]),
    ("an out-of-line constructor with brace initializers",
     "S::S(int z) : a_{z}, b_(z) {\n    go();\n}\n", [(1, "S::S", 3)]),
    ("a lambda given to a variable at namespace scope is a body",
     "namespace n {\nconst auto handler = [](int x) {\n    return x;\n};\n}  // namespace n\n",
     [(2, "handler", 3)]),
    ("a lambda default member initializer is a body",
     "struct S {\n    std::function<void()> cb_ = [] {\n        run();\n    };\n};\n", [(2, "cb_", 3)]),
    ("a lambda inside a body belongs to that body",
     "void f() {\n    auto l = [] {\n        return 1;\n    };\n}\n", [(1, "f", 5)]),
    ("operators keep their names",
     "struct S {\n    int operator()(int v) const {\n        return v;\n    }\n"
     "    bool operator<(const S& o) const { return true; }\n    explicit operator bool() const { return true; }\n};\n",
     [(2, "operator()", 3), (5, "operator<", 1), (6, "operator_bool", 1)]),
    ("a default argument's braces are no body",
     "std::string f(int a, std::vector<int> v = {}, int b = 0) {\n    return {};\n}\n", [(1, "f", 3)]),
    ("a data table is no body, nor are the lambdas inside it",
     "const std::vector<int> table = {\n    1,\n    2,\n};\nint g() {\n    return 0;\n}\n", [(5, "g", 3)]),
    ("default template arguments do not hide the function",
     "template <typename T = int>\nT h(T v) {\n    return v;\n}\n", [(2, "h", 3)]),
    ("classes, enums, namespaces and extern blocks are scopes",
     "namespace a {\nenum class E { x, y };\nclass C : public B {\n  public:\n    C() : B(1) {}\n"
     "    void v() override {\n    }\n};\n}  // namespace a\nextern \"C\" {\nvoid c() {\n}\n}\n",
     [(5, "C", 1), (6, "v", 2), (11, "c", 2)]),
    ("a test is named after its suite and case", "TEST(Suite, Name) {\n    EXPECT_TRUE(true);\n}\n",
     [(1, "TEST(Suite,Name)", 3)]),
    ("a trailing return type and noexcept", "auto m() noexcept -> int {\n    return 1;\n}\n", [(1, "m", 3)]),
    ("a preprocessor line with braces is skipped", "#define OPEN {\nvoid f() {\n}\n", [(2, "f", 2)]),
]


class Scanner(unittest.TestCase):
    def test_cases(self):
        for what, source, expected in CASES:
            with self.subTest(what):
                self.assertEqual(function_lengths.bodies(source), expected)


if __name__ == "__main__":
    unittest.main()
