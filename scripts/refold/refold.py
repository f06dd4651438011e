#!/usr/bin/env python3
"""The folder cut: moves the files scripts/refold/map.txt places, then makes the tree agree with the moves
(includes and every path mention, the CMake files, the layer table, the architecture page) and formats what
it touched. Run it in a clean work tree at the repository's root; see scripts/refold/README.md.

Usage: refold.py [--dry-run] [--count] [--graph PREFIX]
  --dry-run  print what would move and the folders' sizes after it, change nothing
  --graph    print, for the tree after the moves, the includes between folders under PREFIX (each folder's
             tests count as the folder), change nothing: what the layer lines of map.txt must allow
  --count    print the largest folders of the tree as it is (tests, testing/ and assets aside) and stop
"""

import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_EXT = (".cpp", ".hpp", ".h", ".inc", ".cc")
STEM_EXT = (".cpp", ".hpp", ".h", ".inc")
LAYERS = "scripts/check_lib/layers.txt"
ARCHITECTURE = "docs/architecture.md"
# Folders whose size does not count: test support, test data and pictures.
UNCOUNTED = re.compile(r"^(testing|tools/keys|ui/assets)(/|$)|/golden(/|$)|/data(/|$)")
PATH_CHAR = re.compile(r"[\w.\-]")


def run(*args, check=True, stdin=None):
    out = subprocess.run(args, capture_output=True, text=True, input=stdin)
    if check and out.returncode != 0:
        sys.exit(f"refold: {' '.join(args[:3])}... failed: {out.stderr.strip()}")
    return out.stdout


def tracked():
    return [p for p in run("git", "ls-files", "-z").split("\0") if p and os.path.lexists(p)]


# --- the map -----------------------------------------------------------------------------------------------


def read_map(text):
    """([(source folder, target folder, word, line)], [layer directives], errors) from map.txt."""
    rules, layers, errors = [], [], []
    section = None
    for number, raw in enumerate(text.splitlines(), 1):
        line = raw.split("#", 1)[0].strip()
        if not line:
            continue
        head = re.fullmatch(r"\[\s*(\S+)\s*->\s*(\S+)\s*\]", line)
        if head:
            section = ("move", head.group(1).strip("/"), head.group(2).strip("/"))
        elif line == "[layers]":
            section = ("layers",)
        elif section is None:
            errors.append(f"map.txt:{number}: a rule outside a section: {line}")
        elif section[0] == "move":
            rules.extend((section[1], section[2], word, number) for word in line.split())
        else:
            layers.append((line, number))
    return rules, layers, errors


def glob_regex(pattern):
    """A glob as a regular expression: `*` and `?` within one path part, `**` across parts."""
    out, i = "", 0
    while i < len(pattern):
        if pattern.startswith("**/", i):
            out, i = out + "(?:.*/)?", i + 3
        elif pattern.startswith("**", i):
            out, i = out + ".*", i + 2
        elif pattern[i] == "*":
            out, i = out + "[^/]*", i + 1
        elif pattern[i] == "?":
            out, i = out + "[^/]", i + 1
        else:
            out, i = out + re.escape(pattern[i]), i + 1
    return re.compile(out + r"\Z")


def join(folder, name):
    return f"{folder}/{name}" if folder and folder != "." else name


def rule_moves(source, target, word, files):
    """[(old, new)] one word of a section moves: a stem (its sources and its test), `old=new` (a stem or a
    file under a new name) or a glob relative to the source folder (sub-paths kept)."""
    if "=" in word:
        old, new = word.split("=", 1)
        if "." in old:
            path = join(source, old)
            return [(path, join(target, new))] if path in files else []
        pairs = [(join(source, old + ext), join(target, new + ext)) for ext in STEM_EXT]
        pairs.append((join(source, f"tests/{old}_test.cpp"), join(target, f"tests/{new}_test.cpp")))
        return [p for p in pairs if p[0] in files]
    if any(c in word for c in "*?./"):
        regex = glob_regex(join(source, word))
        prefix = len(source) + 1 if source not in ("", ".") else 0
        return [(f, join(target, f[prefix:])) for f in sorted(files) if regex.match(f)]
    pairs = [(join(source, word + ext), join(target, word + ext)) for ext in STEM_EXT]
    pairs.append((join(source, f"tests/{word}_test.cpp"), join(target, f"tests/{word}_test.cpp")))
    return [p for p in pairs if p[0] in files]


def plan(rules, files):
    """({old: new} for every file that moves (later rules override), [warnings], [errors])."""
    moves, warnings, errors = {}, [], []
    fileset = set(files)
    for source, target, word, number in rules:
        pairs = rule_moves(source, target, word, fileset)
        if not pairs:
            warnings.append(f"map.txt:{number}: `{word}` of {source} places nothing here")
        for old, new in pairs:
            moves[old] = new
    moves = {old: new for old, new in moves.items() if old != new}
    staying = fileset - set(moves)
    seen = {}
    for old, new in moves.items():
        if new in staying:
            errors.append(f"{old} would land on {new}, which stays")
        if new in seen:
            errors.append(f"{old} and {seen[new]} would both land on {new}")
        seen[new] = old
    return moves, warnings, errors


def folder_renames(moves, files):
    """{old folder: new folder} for each folder all of whose files move together, sub-paths kept."""
    under = {}
    for f in files:
        parts = f.split("/")[:-1]
        for i in range(1, len(parts) + 1):
            under.setdefault("/".join(parts[:i]), []).append(f)
    renames = {}
    for folder, members in under.items():
        targets = set()
        for f in members:
            new = moves.get(f)
            if new is None or not new.endswith(f[len(folder):]):
                targets = None
                break
            targets.add(new[: len(new) - len(f) + len(folder)])
        if targets and len(targets) == 1:
            renames[folder] = targets.pop()
    return renames


# --- the text of the tree ----------------------------------------------------------------------------------


def path_rewriter(moves, renames):
    """A function that rewrites every mention of a moved file or folder (a whole path from the root) in a text."""
    names = dict(moves)
    names.update(renames)
    if not names:
        return lambda text: text
    alternation = "|".join(re.escape(n) for n in sorted(names, key=len, reverse=True))
    regex = re.compile(f"(?:{alternation})")

    def starts_a_path(text, at):
        if at == 0 or not PATH_CHAR.match(text[at - 1]) and text[at - 1] != "/":
            return True
        if text[at - 1] != "/":
            return False
        # "/app/model/..." after a quote, `}` or `)` (a source-folder variable), or "../" in a page's link.
        if at == 1 or not PATH_CHAR.match(text[at - 2]):
            return True
        return text[max(0, at - 3) : at] == "../"

    def ends_a_path(text, end, name):
        if end == len(text):
            return True
        after = text[end]
        if name in renames and after == "/":
            return True
        if re.match(r"[\w/\-]", after):
            return False
        return not (after == "." and end + 1 < len(text) and re.match(r"\w", text[end + 1]))

    def rewrite(text):
        out, last, pos = [], 0, 0
        while True:
            m = regex.search(text, pos)
            if not m:
                break
            name = m.group(0)
            if starts_a_path(text, m.start()) and ends_a_path(text, m.end(), name):
                out.append(text[last : m.start()])
                out.append(names[name])
                last = m.end()
            pos = m.start() + 1
        out.append(text[last:])
        return "".join(out)

    return rewrite


def read_text(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except (UnicodeDecodeError, IsADirectoryError):
        return None


def write_text(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


# --- CMake -------------------------------------------------------------------------------------------------

CALL = re.compile(r"\b(kzo_library|kzo_tests)\(\s*(\w+)([^)]*)\)", re.S)
CMAKE_PATH = re.compile(r"(?<![\w.${}/\-])([\w.\-]+(?:/[\w.\-]+)*\.(?:cpp|hpp|h|in|asc))\b")
SUBDIR = re.compile(r"add_subdirectory\(\s*([\w./\-]+)\s*\)")


def relative_or_root(path, folder):
    if folder and path.startswith(folder + "/"):
        return path[len(folder) + 1 :]
    if not folder:
        return path
    return "${PROJECT_SOURCE_DIR}/" + path


def fix_cmake_paths(text, old_dir, new_dir, moves, renames):
    """Paths relative to a CMake file's folder (sources, sub-directories) follow their files."""

    def source(m):
        word = m.group(1)
        old = os.path.normpath(join(old_dir, word))
        if old in moves:
            return relative_or_root(moves[old], new_dir)
        if old_dir != new_dir and not old.startswith("..") and old not in moves:
            return relative_or_root(old, new_dir) if os.path.exists(old) else word
        return word

    def subdir(m):
        word = m.group(1)
        old = os.path.normpath(join(old_dir, word))
        cmake = join(old, "CMakeLists.txt")
        if cmake in moves:
            new = os.path.dirname(moves[cmake])
            return f"add_subdirectory({relative_or_root(new, new_dir)})"
        return m.group(0)

    return SUBDIR.sub(subdir, CMAKE_PATH.sub(source, text))


def call_folders(args):
    """The FOLDERS words of a kzo_library / kzo_tests call's arguments (None when it names none)."""
    words = args.split()
    if "FOLDERS" not in words:
        return None
    out = []
    for w in words[words.index("FOLDERS") + 1 :]:
        if w in ("DEPS", "FOLDERS"):
            break
        out.append(w)
    return out


def fix_cmake_folders(text, old_dir, new_dir, moves):
    """Each kzo_library / kzo_tests call globs its folders: a folder its moved sources (or tests) went to,
    under the CMake file's folder, joins its FOLDERS; a folder that is gone leaves it."""
    notes = []

    def call(m):
        kind, name, args = m.group(1), m.group(2), m.group(3)
        folders = call_folders(args)
        listed = folders if folders is not None else ["."]
        suffix = "/tests/" if kind == "kzo_tests" else "/"
        covered = {os.path.normpath(join(old_dir, f)) for f in listed}
        landed = []
        for old, new in moves.items():
            if not old.endswith(".cpp"):
                continue
            folder = os.path.dirname(old)
            if kind == "kzo_tests":
                if os.path.basename(folder) != "tests":
                    continue
                folder = os.path.dirname(folder)
            if folder not in covered:
                continue
            target = os.path.dirname(new)
            if kind == "kzo_tests":
                if os.path.basename(target) != "tests":
                    notes.append(f"{new}: a test moved out of a tests folder")
                    continue
                target = os.path.dirname(target)
            if new_dir and not (target == new_dir or target.startswith(new_dir + "/")):
                notes.append(f"{new}: moved out of {join(new_dir, '')} (kzo_{name} no longer builds it)")
                continue
            rel = os.path.relpath(target, new_dir or ".")
            if rel not in listed and rel not in landed:
                landed.append(rel)
        kept = [f for f in listed if os.path.isdir(join(new_dir, f) if f != "." else (new_dir or "."))]
        result = kept + sorted(landed)
        if folders is None and result == ["."]:
            return m.group(0)
        if folders is not None and result == folders:
            return m.group(0)
        rest = args
        if folders is not None:
            rest = re.sub(r"\s*FOLDERS(\s+(?!DEPS\b)[^\s)]+)*", "", args, count=1)
        return f"{kind}({name} FOLDERS {' '.join(result)}{rest})"

    return CALL.sub(call, text), notes


# --- the layer table ---------------------------------------------------------------------------------------


def line_folders(line):
    body = line.split("#", 1)[0]
    if ":" not in body:
        return None
    return body.split(":", 1)[0].split()


def apply_layers(text, directives):
    """Each directive `folders: lower...` replaces the line holding its first folder, or is inserted after
    the line the directive before it touched; `- folder` drops the line holding the folder."""
    lines = text.split("\n")
    end = next((i for i, l in enumerate(lines) if l.strip() == "[exceptions]"), len(lines))
    errors, at = [], None

    def find(folder):
        for i in range(end):
            folders = line_folders(lines[i])
            if folders and folder in folders:
                return i
        return None

    for directive, number in directives:
        if directive.startswith("-"):
            i = find(directive[1:].strip())
            if i is not None:
                del lines[i]
                end -= 1
                at = i - 1
            continue
        folders = line_folders(directive)
        if not folders:
            errors.append(f"map.txt:{number}: a layer line is `folder...: lower...`: {directive}")
            continue
        left, right = directive.split(":", 1)
        line = f"{' '.join(left.split())}: {' '.join(right.split())}".rstrip()
        i = find(folders[0])
        if i is not None:
            lines[i] = line
            at = i
        else:
            at = (at if at is not None else end - 1) + 1
            lines.insert(at, line)
            end += 1
    return "\n".join(lines), errors


# --- the architecture page ---------------------------------------------------------------------------------


def read_doc_edits(text):
    """[(old, new)] from doc.txt: blocks `<<<<` old text `====` new text `>>>>` (the last line's end not
    included, so a block may end inside a line)."""
    edits = []
    for m in re.finditer(r"^<<<<\n(.*?)\n^====\n(.*?)\n^>>>>$", text, re.S | re.M):
        edits.append((m.group(1), m.group(2)))
    return edits


def apply_doc_edits(text, edits):
    errors = []
    for old, new in edits:
        if new in text:
            continue
        if old not in text:
            errors.append(f"doc.txt: not found in {ARCHITECTURE}: {old.splitlines()[0][:70]}...")
            continue
        text = text.replace(old, new, 1)
    return text, errors


# --- sizes -------------------------------------------------------------------------------------------------


def folder_sizes(files):
    sizes = {}
    for f in files:
        folder = os.path.dirname(f)
        if UNCOUNTED.search(folder):
            continue
        sizes[folder] = sizes.get(folder, 0) + 1
    return sorted(sizes.items(), key=lambda kv: (-kv[1], kv[0]))


def print_sizes(files, top=15):
    for folder, count in folder_sizes(files)[:top]:
        print(f"  {count:4d}  {folder}/")


def include_graph(moves, files, prefix):
    """{(folder, included folder): [an including file]} after the moves, between folders under `prefix`."""
    include = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
    edges = {}

    def home(path):
        parts = os.path.dirname(path).split("/")
        return "/".join(parts[: parts.index("tests")] if "tests" in parts else parts)

    for old in files:
        if not old.endswith(SOURCE_EXT):
            continue
        new = moves.get(old, old)
        here = home(new)
        if not (here + "/").startswith(prefix):
            continue
        for target in include.findall(read_text(old) or ""):
            there = home(moves.get(target, target))
            if there != here and (there + "/").startswith(prefix):
                edges.setdefault((here, there), []).append(new)
    return edges


# --- the run -----------------------------------------------------------------------------------------------


def move_files(moves):
    """(a) Each file to its new place, the folders left empty dropped, the renames staged."""
    for old, new in sorted(moves.items()):
        os.makedirs(os.path.dirname(new) or ".", exist_ok=True)
        os.rename(old, new)
    for old in moves:
        folder = os.path.dirname(old)
        while folder and os.path.isdir(folder) and not os.listdir(folder):
            os.rmdir(folder)
            folder = os.path.dirname(folder)
    if moves:
        listing = "\0".join(list(moves) + list(moves.values())) + "\0"
        run("git", "add", "-A", "--pathspec-from-file=-", "--pathspec-file-nul", stdin=listing)


def rewrite_tree(files, moves, renames):
    """(b) every mention of a moved path, (c) the CMake files: ({files changed}, [notes])."""
    rewrite = path_rewriter(moves, renames)
    old_of = {new: old for old, new in moves.items()}
    touched, notes = set(), []
    for path in files:
        # The map names the old paths; the checkers' own tests hold made-up trees.
        if path.startswith("scripts/refold/") or re.match(r"scripts/check_lib/.*_test\.py$", path):
            continue
        text = read_text(path)
        if text is None:
            continue
        new_text = rewrite(text)
        if os.path.basename(path) == "CMakeLists.txt" or path.endswith(".cmake"):
            old_dir = os.path.dirname(old_of.get(path, path))
            new_dir = os.path.dirname(path)
            new_text = fix_cmake_paths(new_text, old_dir, new_dir, moves, renames)
            new_text, found = fix_cmake_folders(new_text, old_dir, new_dir, moves)
            notes += found
        if new_text != text:
            write_text(path, new_text)
            touched.add(path)
    return touched, notes


def edit_file(path, edit):
    """Applies `edit` (text -> (text, errors)) to a file when it exists: (changed, errors)."""
    text = read_text(path) if os.path.exists(path) else None
    if text is None:
        return False, []
    new_text, errors = edit(text)
    if new_text != text:
        write_text(path, new_text)
    return new_text != text, errors


def main(argv, here=HERE):
    root = run("git", "rev-parse", "--show-toplevel").strip()
    os.chdir(root)
    files = tracked()
    if "--count" in argv:
        print_sizes(files, 30)
        return 0
    with open(os.path.join(here, "map.txt"), encoding="utf-8") as f:
        rules, directives, errors = read_map(f.read())
    moves, warnings, plan_errors = plan(rules, files)
    errors += plan_errors
    if errors:
        for e in errors:
            print(f"refold: {e}")
        return 1
    renames = folder_renames(moves, files)
    after = [moves.get(f, f) for f in files]
    if "--graph" in argv:
        prefix = argv[argv.index("--graph") + 1].rstrip("/") + "/"
        for (folder, there), users in sorted(include_graph(moves, files, prefix).items()):
            print(f"{folder} -> {there}  ({len(users)}: {users[0]})")
        return 0
    if "--dry-run" in argv:
        for old, new in sorted(moves.items()):
            print(f"{old} -> {new}")
        for w in warnings:
            print(f"refold: {w}")
        print(f"refold: {len(moves)} files would move; the largest folders then:")
        print_sizes(after)
        return 0
    if run("git", "status", "--porcelain", "--untracked-files=no").strip():
        print("refold: the work tree has changes: commit or stash them first")
        return 1

    move_files(moves)
    touched, notes = rewrite_tree(after, moves, renames)
    # (d) the layer table, then the architecture page
    changed, found = edit_file(LAYERS, lambda text: apply_layers(text, directives))
    errors += found
    touched |= {LAYERS} if changed else set()
    doc_edits = read_text(os.path.join(here, "doc.txt")) if os.path.exists(os.path.join(here, "doc.txt")) else ""
    changed, found = edit_file(ARCHITECTURE, lambda text: apply_doc_edits(text, read_doc_edits(doc_edits)))
    errors += found
    touched |= {ARCHITECTURE} if changed else set()
    # (e) the format of every C++ file touched or moved
    formatted = sorted(p for p in touched | set(moves.values()) if p.endswith(SOURCE_EXT))
    for start in range(0, len(formatted), 100):
        run("clang-format-14", "-i", *formatted[start : start + 100])

    if warnings:
        print(f"refold: {len(warnings)} words of the map place nothing (their files moved already?); --dry-run names them")
    for n in notes:
        print(f"refold: note: {n}")
    for e in errors:
        print(f"refold: error: {e}")
    print(f"refold: {len(moves)} files moved, {len(touched)} files rewritten; the largest folders now:")
    print_sizes(tracked())
    print("refold: next: scripts/check --all, then build and test (scripts/refold/README.md)")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
