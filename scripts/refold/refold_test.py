#!/usr/bin/env python3
"""Tests of the folder cut: the map's words, the path rewrite's edges, the CMake and layer edits, and a whole
run on a small repository (twice: the second changes nothing)."""

import contextlib
import io
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import refold  # noqa: E402

FILES = {"platform/text.cpp", "platform/text.hpp", "platform/tests/text_test.cpp", "platform/tests/text_x_test.cpp",
         "platform/pac_runner/main.cpp", "platform/pac_runner/deep/x.cpp", "app/core/intake/drain.cpp",
         "app/core/intake/drain.hpp", "app/core/intake/tests/drain_test.cpp"}


class Words(unittest.TestCase):
    def test_each_kind_of_word_places_its_files(self):
        cases = [
            # (what the case shows, source, target, word, the moves)
            ("a stem moves its sources and its test", "platform", "platform/text", "text",
             {("platform/text.cpp", "platform/text/text.cpp"), ("platform/text.hpp", "platform/text/text.hpp"),
              ("platform/tests/text_test.cpp", "platform/text/tests/text_test.cpp")}),
            ("a stem under a new name", "app/core/intake", "app/core", "drain=request_pass",
             {("app/core/intake/drain.cpp", "app/core/request_pass.cpp"),
              ("app/core/intake/drain.hpp", "app/core/request_pass.hpp"),
              ("app/core/intake/tests/drain_test.cpp", "app/core/tests/request_pass_test.cpp")}),
            ("one file under a new name", "platform", "x", "text.cpp=t.cpp", {("platform/text.cpp", "x/t.cpp")}),
            ("a glob keeps the sub-path", "platform", "p", "tests/text_*_test.cpp",
             {("platform/tests/text_x_test.cpp", "p/tests/text_x_test.cpp")}),
            ("** crosses folders", "platform", "q", "pac_runner/**",
             {("platform/pac_runner/main.cpp", "q/pac_runner/main.cpp"),
              ("platform/pac_runner/deep/x.cpp", "q/pac_runner/deep/x.cpp")}),
            ("* stays in its folder", "platform", "q", "pac_runner/*", {("platform/pac_runner/main.cpp", "q/pac_runner/main.cpp")}),
            ("a stem with no files", "platform", "q", "missing", set()),
        ]
        for what, source, target, word, expected in cases:
            with self.subTest(what):
                self.assertEqual(set(refold.rule_moves(source, target, word, FILES)), expected)

    def test_a_later_word_wins_and_clashes_are_errors(self):
        rules = [("platform", "a", "text", 1), ("platform", "b", "text.hpp", 2)]
        moves, _, errors = refold.plan(rules, FILES)
        self.assertEqual(moves["platform/text.hpp"], "b/text.hpp")
        self.assertEqual(moves["platform/text.cpp"], "a/text.cpp")
        self.assertEqual(errors, [])
        _, _, errors = refold.plan([("platform/tests", "platform", "text_test.cpp=text.cpp", 1)], FILES)
        self.assertEqual(len(errors), 1)

    def test_a_folder_that_moves_whole_is_renamed(self):
        files = ["app/model/a.hpp", "app/model/tests/a_test.cpp", "app/core/b.hpp"]
        moves = {"app/model/a.hpp": "model/a.hpp", "app/model/tests/a_test.cpp": "model/tests/a_test.cpp"}
        self.assertEqual(refold.folder_renames(moves, files), {"app/model": "model", "app/model/tests": "model/tests"})


class Rewrite(unittest.TestCase):
    def test_only_whole_paths_from_the_root_are_rewritten(self):
        rewrite = refold.path_rewriter({"platform/text.hpp": "platform/text/text.hpp"}, {"app/model": "model"})
        cases = [
            ('#include "platform/text.hpp"', '#include "platform/text/text.hpp"'),
            ('#include "ui/platform/text.hpp"', '#include "ui/platform/text.hpp"'),
            ("see platform/text.hpp.", "see platform/text/text.hpp."),
            ("platform/text.hpp.in", "platform/text.hpp.in"),
            ("platform/text.hppx", "platform/text.hppx"),
            ("platform/text.hpp/more", "platform/text.hpp/more"),
            ("app/model/more.hpp", "model/more.hpp"),
            ("my_platform/text.hpp", "my_platform/text.hpp"),
            ('KZO_SOURCE_DIR "/app/model/tests/golden"', 'KZO_SOURCE_DIR "/model/tests/golden"'),
            ("${PROJECT_SOURCE_DIR}/platform/text.hpp", "${PROJECT_SOURCE_DIR}/platform/text/text.hpp"),
            ("[the model](../app/model/a.hpp)", "[the model](../model/a.hpp)"),
            ("`app/model/`: records", "`model/`: records"),
            ("engine/net: app/model", "engine/net: model"),
            ("app/models", "app/models"),
            ("x/app/model", "x/app/model"),
        ]
        for text, expected in cases:
            with self.subTest(text):
                self.assertEqual(rewrite(text), expected)


class Tables(unittest.TestCase):
    def test_layer_lines_replace_insert_and_drop(self):
        text = "# base\nplatform:\njson: platform\nipc: json\n[exceptions]\n"
        directives = [("- platform", 1), ("platform/text:", 2), ("platform/files: platform/text", 3),
                      ("json:   platform/text", 4), ("ipc: json platform/files", 5)]
        out, errors = refold.apply_layers(text, directives)
        self.assertEqual(errors, [])
        self.assertEqual(out, "# base\nplatform/text:\nplatform/files: platform/text\njson: platform/text\n"
                              "ipc: json platform/files\n[exceptions]\n")
        self.assertEqual(refold.apply_layers(out, directives)[0], out)

    def test_the_folders_sources_and_tests_went_to_join_the_calls(self):
        moves = {"platform/text.cpp": "platform/text/text.cpp", "platform/tests/text_test.cpp": "platform/text/tests/text_test.cpp",
                 "platform/clock.hpp": "platform/runtime/clock.hpp"}
        text = "kzo_library(platform DEPS a b)\nkzo_tests(platform DEPS c)\n"
        with tempfile.TemporaryDirectory() as root, contextlib.chdir(root):
            os.makedirs("platform/text/tests")
            out, notes = refold.fix_cmake_folders(text, "platform", "platform", moves)
            self.assertEqual(out, "kzo_library(platform FOLDERS . text DEPS a b)\nkzo_tests(platform FOLDERS . text DEPS c)\n")
            self.assertEqual(notes, [])
            again, _ = refold.fix_cmake_folders(out, "platform", "platform", moves)
            self.assertEqual(again, out)

    def test_relative_cmake_paths_follow_their_files(self):
        moves = {"engine/net/pac_runner/main.cpp": "engine/net/proxy/pac_runner/main.cpp",
                 "engine/net/pac_frame.cpp": "engine/net/proxy/pac_frame.cpp", "app/model/CMakeLists.txt": "model/CMakeLists.txt"}
        out = refold.fix_cmake_paths("kzo_program(pac pac_runner/main.cpp pac_frame.cpp other.cpp)", "engine/net", "engine/net", moves, {})
        self.assertEqual(out, "kzo_program(pac proxy/pac_runner/main.cpp proxy/pac_frame.cpp other.cpp)")
        self.assertEqual(refold.fix_cmake_paths("add_subdirectory(app/model)", "", "", moves, {}), "add_subdirectory(model)")

    def test_doc_blocks_apply_once(self):
        edits = refold.read_doc_edits("<<<<\nthe old\n====\nthe new\n>>>>\n")
        self.assertEqual(edits, [("the old", "the new")])
        text, errors = refold.apply_doc_edits("a the old line", edits)
        self.assertEqual((text, errors), ("a the new line", []))
        self.assertEqual(refold.apply_doc_edits(text, edits), (text, []))
        self.assertEqual(len(refold.apply_doc_edits("nothing", edits)[1]), 1)


REPO = {
    "CMakeLists.txt": "add_subdirectory(app/model)\nadd_subdirectory(lib)\n",
    "app/model/CMakeLists.txt": "kzo_library(model DEPS kzo_base)\n",
    "app/model/record.hpp": "#pragma once\nstruct Record {};\n",
    "app/model/record.cpp": '#include "app/model/record.hpp"\n',
    "lib/CMakeLists.txt": "kzo_library(lib DEPS kzo_model)\nkzo_tests(lib DEPS kzo_testing)\n",
    "lib/one.hpp": "#pragma once\n",
    "lib/one.cpp": '#include "lib/one.hpp"\n#include "app/model/record.hpp"\n',
    "lib/tests/one_test.cpp": '#include "lib/one.hpp"\n',
    "docs/architecture.md": "The one (`lib/one.hpp`) reads `app/model/`.\n",
    "scripts/check_lib/layers.txt": "app/model:\nlib: app/model\n[exceptions]\n",
}
MAP = "[app/model -> model]\n**\n[lib -> lib/sub]\none\n[layers]\nlib/sub: model\n"


class WholeRun(unittest.TestCase):
    def test_a_run_moves_and_rewrites_and_a_second_changes_nothing(self):
        with tempfile.TemporaryDirectory() as root, tempfile.TemporaryDirectory() as here, contextlib.chdir(root):
            for path, text in REPO.items():
                os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
                refold.write_text(path, text)
            refold.write_text(os.path.join(here, "map.txt"), MAP)
            git = lambda *args: subprocess.run(["git", *args], check=True, capture_output=True, text=True).stdout
            git("init", "-q")
            git("add", "-A")
            git("-c", "user.name=t", "-c", "user.email=t@t", "commit", "-qm", "base")
            with contextlib.redirect_stdout(io.StringIO()):
                self.assertEqual(refold.main([], here=here), 0)
            self.assertFalse(os.path.exists("app"))
            self.assertEqual(refold.read_text("lib/sub/one.cpp"), '#include "lib/sub/one.hpp"\n#include "model/record.hpp"\n')
            self.assertEqual(refold.read_text("lib/sub/tests/one_test.cpp"), '#include "lib/sub/one.hpp"\n')
            self.assertEqual(refold.read_text("CMakeLists.txt"), "add_subdirectory(model)\nadd_subdirectory(lib)\n")
            self.assertEqual(refold.read_text("lib/CMakeLists.txt"),
                             "kzo_library(lib FOLDERS . sub DEPS kzo_model)\nkzo_tests(lib FOLDERS . sub DEPS kzo_testing)\n")
            self.assertEqual(refold.read_text("scripts/check_lib/layers.txt"), "model:\nlib: model\nlib/sub: model\n[exceptions]\n")
            self.assertEqual(refold.read_text("docs/architecture.md"), "The one (`lib/sub/one.hpp`) reads `model/`.\n")
            git("add", "-A")
            self.assertIn("R  app/model/record.hpp -> model/record.hpp", git("status", "--short"))
            git("-c", "user.name=t", "-c", "user.email=t@t", "commit", "-qm", "cut")
            with contextlib.redirect_stdout(io.StringIO()):
                self.assertEqual(refold.main([], here=here), 0)
            self.assertEqual(git("status", "--porcelain"), "")

    def test_a_work_tree_with_changes_is_refused(self):
        with tempfile.TemporaryDirectory() as root, tempfile.TemporaryDirectory() as here, contextlib.chdir(root):
            refold.write_text("a.hpp", "x\n")
            refold.write_text(os.path.join(here, "map.txt"), "[. -> b]\na\n")
            subprocess.run(["git", "init", "-q"], check=True)
            subprocess.run(["git", "add", "-A"], check=True)
            subprocess.run(["git", "-c", "user.name=t", "-c", "user.email=t@t", "commit", "-qm", "base"], check=True)
            refold.write_text("a.hpp", "changed\n")
            with contextlib.redirect_stdout(io.StringIO()) as out:
                self.assertEqual(refold.main([], here=here), 1)
            self.assertIn("has changes", out.getvalue())
            self.assertTrue(os.path.exists("a.hpp"))


if __name__ == "__main__":
    unittest.main()
