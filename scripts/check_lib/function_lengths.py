#!/usr/bin/env python3
"""Lists the function bodies of C++ files with their lengths in lines.

A light scanner, not a compiler: comments, string and character literals (raw strings too) and
preprocessor lines are blanked, then braces are matched. A brace opened at namespace, class or file scope
whose header has a parameter list (and no `=` outside it) opens a function body; lambdas and blocks inside a
body belong to that body. A lambda given to a variable outside any function is a body named after the
variable; the braces of a variable's initializer or a default argument are no bodies. The length is counted
from the line of the opening brace (of the member initializers' `:` for a constructor) to the line of the
closing one.

Usage: function_lengths.py [--over N] FILE...   prints "path:line: name lines" for each body over N lines.
"""

import re
import sys

SCOPE_WORDS = re.compile(r"\b(class|struct|union|enum|namespace|extern)\b")
CONTROL = re.compile(r"^\s*(if|for|while|switch|catch|do|else|try)\b")
OPERATOR = re.compile(r"\boperator\s*(\(\)|[^\s(]+)\s*\(")
# Operator names are kept as written in the output; inside the scan each symbol stands as a word.
OPERATOR_TOKENS = {
    sym: "_op%d" % k
    for k, sym in enumerate(["()", "[]", "==", "!=", "<=>", "<=", ">=", "<<=", ">>=", "<<", ">>", "<", ">", "+=",
                             "-=", "*=", "/=", "%=", "&=", "|=", "^=", "=", "++", "--", "+", "-", "*", "/", "%",
                             "&&", "||", "&", "|", "^", "!", "~", "->*", "->", ",", "\"\""])
}


def strip_template(h):
    """The header without a leading `template <...>` clause, whose default arguments hold `=` signs."""
    m = re.match(r"\s*template\s*<", h)
    if not m:
        return h
    depth, k = 1, m.end()
    while k < len(h) and depth:
        depth += {"<": 1, ">": -1}.get(h[k], 0)
        k += 1
    return h[k:]


def top_level(h):
    """The header's characters outside parentheses and brackets, others replaced by spaces."""
    out, depth = [], 0
    for ch in h:
        if ch in "([{":
            depth += 1
            out.append(" ")
        elif ch in ")]}":
            depth -= 1
            out.append(" ")
        else:
            out.append(ch if depth == 0 else " ")
    return "".join(out)


def init_colon(h):
    """Where a constructor's member initializer list starts in the header (its `:`), or -1."""
    outside = top_level(h)
    close = h.find(")")
    if close < 0:
        return -1
    for m in re.finditer(r"(?<!:):(?!:)", outside):
        if m.start() > close:
            return m.start()
    return -1


def assignment(h):
    """The variable name and what follows its `=` when the header assigns at its top level, else None."""
    flat = strip_template(" ".join(h.split()))
    outside = top_level(flat)
    for m in re.finditer(r"(?<![=!<>+\-*/%&|^])=(?!=)", outside):
        if re.search(r"\boperator\s*$", outside[:m.start()]):
            continue
        name = re.search(r"([~\w:]+)\s*(?:\{\s*\}|\[\s*\])?\s*$", outside[:m.start()])
        return (name.group(1) if name else "?"), flat[m.end():].strip()
    return None


def blank(text):
    """The text with comments, literals and preprocessor lines replaced by spaces, newlines kept."""
    out = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start:
            j = i
            while j < n and text[j] in " \t":
                j += 1
            if j < n and text[j] == "#":
                # A directive runs to the end of the line, continued by backslashes.
                while j < n and text[j] != "\n":
                    if text[j] == "\\" and j + 1 < n and text[j + 1] == "\n":
                        out.append(" " * (j - i) + "\n")
                        j += 2
                        i = j
                        continue
                    j += 1
                out.append(" " * (j - i))
                i = j
                continue
        line_start = False
        if c == "\n":
            out.append(c)
            line_start = True
            i += 1
        elif text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == "R" and text.startswith('"', i + 1) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")
                                                          or text[i - 1] in "u8LU"):
            m = re.match(r'R"([^()\\ ]{0,16})\(', text[i:])
            if not m:
                out.append(c)
                i += 1
                continue
            end = text.find(")" + m.group(1) + '"', i)
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == '"' or (c == "'" and not (i > 0 and text[i - 1].isalnum())):
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(c + " " * (j - i - 2) + (c if j - i >= 2 else ""))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def header_name(header):
    """The function's name from its header, or None when the brace does not open a function body."""
    h = " ".join(header.split())
    if not h or CONTROL.match(h):
        return None
    h = strip_template(h)
    h = OPERATOR.sub(lambda m: "operator" + OPERATOR_TOKENS.get(m.group(1), "_" + re.sub(r"\W", "_", m.group(1))) + "(", h)
    depth, first_paren, outside = 0, -1, []
    for k, ch in enumerate(h):
        if ch in "([":
            if depth == 0 and ch == "(" and first_paren < 0:
                first_paren = k
            depth += 1
        elif ch in ")]":
            depth -= 1
        elif depth == 0:
            outside.append(ch)
    if first_paren < 0:
        return None
    before = h[:first_paren]
    outside_text = "".join(outside)
    if "=" in outside_text.replace("==", "").replace("<=", "").replace(">=", "").replace("!=", ""):
        return None
    if SCOPE_WORDS.search(before) and not re.search(r"\)\s*$|\)\s*(const|noexcept|override|final)", h):
        return None
    m = re.search(r"([~\w:]+(?:<[^()]*>)?)\s*$", before)
    if not m:
        return None
    name = m.group(1)
    symbols = {token: symbol for symbol, token in OPERATOR_TOKENS.items()}
    name = re.sub(r"operator(_op\d+)\b", lambda t: "operator" + symbols[t.group(1)], name)
    if name in ("TEST", "TEST_F", "TEST_P", "TYPED_TEST", "INSTANTIATE_TEST_SUITE_P"):
        args = h[first_paren:h.find(")", first_paren) + 1]
        return name + re.sub(r"\s+", "", args)
    return name


def bodies(text):
    """(line, name, length) of each function body in the text."""
    src = blank(text)
    stack = []  # (kind, line, name); kind: "scope" or "body" or "block"
    result = []
    line = 1
    header_start = 0
    for k, ch in enumerate(src):
        if ch == "\n":
            line += 1
        elif ch in ";":
            if not stack or stack[-1][0] == "scope":
                header_start = k + 1
        elif ch == "{":
            if stack and stack[-1][0] != "scope":
                stack.append(("block", line, None))
                continue
            header = src[header_start:k]
            colon = init_colon(header)
            if header.count("(") > header.count(")"):
                # A default argument's braces inside a parameter list.
                stack.append(("init", line, None))
                continue
            if colon >= 0 and header_name(header[:colon]) and re.search(r"[\w>]\s*$", header):
                # A member's brace initializer: the header goes on to the body.
                stack.append(("init", line, None))
                continue
            assigned = assignment(header)
            if assigned and assigned[1].startswith("["):
                stack.append(("body", line, assigned[0]))
            elif assigned:
                stack.append(("init", line, None))
            else:
                name = header_name(header[:colon] if colon >= 0 else header)
                # A constructor's body starts with its member initializers.
                start = line - header[colon:].count("\n") if colon >= 0 else line
                stack.append(("body", start, name) if name else ("scope", line, None))
            header_start = k + 1
        elif ch == "}":
            if not stack:
                continue
            kind, start, name = stack.pop()
            if kind == "body":
                result.append((start, name, line - start + 1))
            if kind != "init" and (not stack or stack[-1][0] == "scope"):
                header_start = k + 1
        elif ch == ":" and (not stack or stack[-1][0] == "scope"):
            # An access label ends a header; a `::` or a constructor's initializer list does not.
            prev = src[header_start:k].strip()
            if prev in ("public", "private", "protected") and not src.startswith("::", k) \
                    and src[k - 1] != ":":
                header_start = k + 1
    return result


def main(argv):
    over = 0
    files = []
    args = iter(argv)
    for a in args:
        if a == "--over":
            over = int(next(args))
        else:
            files.append(a)
    for path in files:
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        for start, name, length in bodies(text):
            if length > over:
                print(f"{path}:{start}: {name} {length}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
