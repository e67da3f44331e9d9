#!/usr/bin/env python3
"""Fails when two files of one batched library hold the same file-local name.

A batched library compiles its files eight at a time in one compile (QUILLORA_UNITY in
cmake/QuilloraTarget.cmake), so a file sees the file-local names and the macros of the files
before it in its batch. Two files that declare one name in the same namespace fail to compile
(a redefinition), but many collisions compile without a word: a constant of the global anonymous
namespace that a neighbour also holds in `namespace ui { namespace { ... } }` is shadowed, in the
neighbour's namespace, by the neighbour's value; a file-local function of the same name with other
parameters becomes an overload that a call may pick instead; a macro a file defines changes the
files after it. Which files share a batch changes as files come and go, so this reads every file
of the library: a file-local name (declared in an anonymous namespace, `static` at namespace
scope, or a namespace-scope const or constexpr variable) or a macro that another of its batched
files holds too is an error, whatever batch each falls in.

    CheckUnityNames.py --stamp FILE --library NAME SOURCE...

Writes FILE when nothing collides; prints each collision and ends with 1 otherwise.
"""

import argparse
import os
import re
import sys

IDENT = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")
CLASS_KEYS = {"struct", "class", "union", "enum"}
# Words that begin a declaration without naming it.
SPECIFIERS = {
    "static", "inline", "constexpr", "constinit", "consteval", "const", "volatile", "thread_local",
    "extern", "mutable", "typename", "unsigned", "signed", "virtual", "explicit", "friend", "noexcept",
}


def strip(text):
    """The text without comments, string and character literals (each literal left as "" or '')
    and with its preprocessor lines taken out and returned apart, continuation lines joined."""
    out = []
    directives = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c in " \t":
            out.append(c)
            i += 1
            continue
        if line_start and c == "#":
            j = i
            directive = []
            while j < n:
                if text.startswith("\\\n", j):
                    j += 2
                    directive.append(" ")
                    continue
                if text[j] == "\n":
                    break
                if text.startswith("//", j):
                    while j < n and text[j] != "\n":
                        j += 1
                    break
                if text.startswith("/*", j):
                    end = text.find("*/", j + 2)
                    j = n if end < 0 else end + 2
                    directive.append(" ")
                    continue
                directive.append(text[j])
                j += 1
            directives.append("".join(directive))
            i = j
            continue
        line_start = False
        if c == "\n":
            line_start = True
            out.append(c)
            i += 1
        elif text.startswith("//", i):
            while i < n and text[i] != "\n":
                i += 1
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            i = n if end < 0 else end + 2
            out.append(" ")
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            open_paren = text.find("(", i + 2)
            delimiter = text[i + 2:open_paren]
            end = text.find(")" + delimiter + '"', open_paren)
            i = n if end < 0 else end + len(delimiter) + 2
            out.append('""')
        elif c in "\"'":
            if c == "'" and i > 0 and text[i - 1].isalnum():
                # A digit separator (1'000).
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            i = j + 1
            out.append(c + c)
        else:
            out.append(c)
            i += 1
    return "".join(out), directives


TOKEN = re.compile(r"[A-Za-z_][A-Za-z0-9_]*|\d[\w.']*|::|->|\"\"|''|\S")


def skip_group(tokens, i, opening, closing):
    """The index after the group of `opening` ... `closing` that starts at tokens[i]."""
    depth = 0
    while i < len(tokens):
        if tokens[i] == opening:
            depth += 1
        elif tokens[i] == closing:
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    return i


def declared_names(declaration):
    """The names a namespace-scope declaration (its tokens up to its body or its ';') declares,
    and whether it has internal linkage by itself (static, or a const variable)."""
    tokens = []
    i = 0
    # Attributes, template heads and macro calls written before the declaration.
    while i < len(declaration):
        t = declaration[i]
        if t == "[" and i + 1 < len(declaration) and declaration[i + 1] == "[":
            i = skip_group(declaration, i, "[", "]")
        elif t == "template" and i + 1 < len(declaration) and declaration[i + 1] == "<":
            i = skip_group(declaration, i + 1, "<", ">")
        elif re.fullmatch(r"[A-Z][A-Z0-9_]+", t) and i + 1 < len(declaration) and declaration[i + 1] == "(":
            i = skip_group(declaration, i + 1, "(", ")")
        else:
            break
    tokens = declaration[i:]
    if not tokens:
        return [], False
    first = tokens[0]
    if first in ("using",):
        if len(tokens) > 2 and IDENT.fullmatch(tokens[1]) and tokens[2] == "=":
            return [tokens[1]], False
        return [], False  # a using-directive or a using-declaration names nothing of its own
    if first in ("static_assert", "namespace", "asm", "template", "typedef") and first != "typedef":
        return [], False
    if first == "typedef":
        names = [t for t in tokens if IDENT.fullmatch(t)]
        return names[-1:], False
    internal = "static" in tokens[:3]
    rest = [t for t in tokens if t not in SPECIFIERS or t == "const"]
    if rest and rest[0] in CLASS_KEYS:
        j = 1
        if j < len(rest) and rest[j] in ("class", "struct"):
            j += 1
        while j < len(rest) and rest[j] == "[":
            j = skip_group(rest, j, "[", "]")
        if j < len(rest) and IDENT.fullmatch(rest[j]) and (j + 1 == len(rest) or rest[j + 1] in ("{", ":", ";", "final")):
            return [rest[j]], internal
        return [], internal
    # A variable or a function: the name is the last identifier before the first '(' , '=' , '{',
    # '[' or ',' outside template arguments.
    angle = 0
    previous = None
    before = None
    const = False
    for k, t in enumerate(tokens):
        if t == "<":
            angle += 1
        elif t == ">" and angle:
            angle -= 1
        elif angle == 0 and t in ("(", "=", "{", "[", ",", ";", ":"):
            if previous is None or not IDENT.fullmatch(previous) or previous == "operator":
                return [], internal
            if before == "::" or before == "~" or before == "operator":
                return [], internal  # a member's or an outer namespace's entity, an operator
            variable = t != "("
            if variable and const and "extern" not in tokens:
                internal = True
            return [previous], internal
        if angle == 0 and t in ("const", "constexpr"):
            const = True
        before, previous = previous, t
    return [], internal


def file_local_names(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        code, directives = strip(f.read())
    macros = set()
    for directive in directives:
        m = re.match(r"\s*#\s*(define|undef)\s+([A-Za-z_]\w*)", directive)
        if not m:
            continue
        if m.group(1) == "define":
            macros.add(m.group(2))
        else:
            macros.discard(m.group(2))
    tokens = TOKEN.findall(code)
    names = {}
    # The scopes open at the current token: ("namespace", anonymous) or ("other", enum_kind).
    stack = []
    declaration = []
    declaration_ends_with_body = False
    i = 0

    def at_namespace_scope():
        return all(kind == "namespace" for kind, _ in stack)

    def in_anonymous():
        return any(kind == "namespace" and anonymous for kind, anonymous in stack)

    def record(found, internal):
        for name in found:
            if internal or in_anonymous():
                names.setdefault(name, 0)
                names[name] += 1

    while i < len(tokens):
        t = tokens[i]
        if not at_namespace_scope():
            kind, enum_kind = stack[-1]
            if t == "{":
                stack.append(("other", False))
            elif t == "}":
                stack.pop()
                if at_namespace_scope() and declaration_ends_with_body:
                    declaration = []
            elif enum_kind and IDENT.fullmatch(t) and tokens[i - 1] in ("{", ","):
                record([t], False)
            elif enum_kind and t in ("(", "["):
                i = skip_group(tokens, i, t, ")" if t == "(" else "]")
                continue
            i += 1
            continue
        if t == "namespace":
            j = i + 1
            while j < len(tokens) and (IDENT.fullmatch(tokens[j]) or tokens[j] == "::"):
                j += 1
            if j < len(tokens) and tokens[j] == "{":
                stack.append(("namespace", j == i + 1))
                declaration = []
                i = j + 1
                continue
        if t == "extern" and i + 2 < len(tokens) and tokens[i + 1] == '""' and tokens[i + 2] == "{":
            stack.append(("namespace", False))
            declaration = []
            i += 3
            continue
        if t == "}":
            if stack:
                stack.pop()
            declaration = []
            i += 1
            continue
        if t == ";":
            record(*declared_names(declaration))
            declaration = []
            i += 1
            continue
        if t == "{":
            found, internal = declared_names(declaration)
            record(found, internal)
            words = [w for w in declaration if w not in SPECIFIERS]
            is_enum = bool(words) and words[0] == "enum" and (len(words) < 2 or words[1] not in ("class", "struct"))
            # A function's body ends its declaration; a class's, an enum's or a braced
            # initialiser's is followed by its ';'.
            declaration_ends_with_body = "(" in declaration and "=" not in declaration and not (
                words and words[0] in CLASS_KEYS)
            declaration = ["<body>"] if not declaration_ends_with_body else []
            stack.append(("other", is_enum))
            i += 1
            continue
        if declaration == ["<body>"]:
            # After a class's or an initialiser's body: declarators (struct {..} a, b;) are rare;
            # what follows up to ';' belongs to it.
            i += 1
            continue
        declaration.append(t)
        i += 1
    return set(names), macros, set(tokens) | {w for d in directives for w in IDENT.findall(d)}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--stamp", required=True)
    parser.add_argument("--library", required=True)
    parser.add_argument("--root", default="")
    parser.add_argument("sources", nargs="*")
    args = parser.parse_args()
    files = [s for s in args.sources if s.endswith((".cpp", ".cc", ".cxx"))]
    seen = {}
    problems = []

    def shown(path):
        return os.path.relpath(path, args.root) if args.root else path

    parsed = {path: file_local_names(path) for path in files}
    holders = {}
    for path in files:
        names, macros, _ = parsed[path]
        for name in names:
            holders.setdefault(name, []).append(path)
    for name, paths in sorted(holders.items()):
        if len(paths) > 1:
            problems.append("the file-local name %s is held by %s" % (name, ", ".join(shown(p) for p in paths)))
    for path in files:
        _, macros, _ = parsed[path]
        for macro in sorted(macros):
            users = [p for p in files if p != path and macro in parsed[p][2]]
            if users:
                problems.append("the macro %s that %s defines is a name in %s" % (
                    macro, shown(path), ", ".join(shown(p) for p in users)))
    if problems:
        for problem in problems:
            print("%s: %s" % (args.library, problem), file=sys.stderr)
        print("%s: its files are compiled in batches, where a file sees the names and macros of "
              "the files before it; give the name a file's own spelling, put what they share in a "
              "header, or compile one of the files alone (QUILLORA_UNITY_APART in "
              "cmake/QuilloraTarget.cmake)" % args.library, file=sys.stderr)
        return 1
    with open(args.stamp, "w") as f:
        f.write("%d files\n" % len(files))
    return 0


if __name__ == "__main__":
    sys.exit(main())
