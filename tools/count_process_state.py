#!/usr/bin/env python3
"""Counts the production code's process-wide mutable state.

Reads a build's compile_commands.json (configure with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON) and runs
clang-query over every source file of the production folders. Counted: variables of static or
thread storage duration that can change after start-up, that is whose type is not const (constexpr
is const) or is a const pointer to something that is not; each once, wherever the headers that
declare it are included. Grouped as namespace scope (with static data members), function-local
statics and thread-locals.

    tools/count_process_state.py build            # the three counts
    tools/count_process_state.py build --list     # and every variable, file:line and name
    tools/count_process_state.py build --check docs/ARCHITECTURE.md
        # fails when the counts the document gives ("at the last count N: ...") differ; exits 77
        # (a skip for ctest) without clang-query
"""
import argparse
import collections
import concurrent.futures
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

PRODUCTION = ("foundation", "platform", "graphics", "shaders", "engine", "parameters", "styles",
              "render_view", "media", "library", "ui", "app")

MUTABLE = ("unless(isExpansionInSystemHeader()), anyOf(unless(hasType(isConstQualified())),"
           " hasType(qualType(isConstQualified(), pointerType(pointee(unless(isConstQualified())))))")
# Bound names, for each kind counted.
MATCHERS = {
    "threadlocal": f"varDecl(hasThreadStorageDuration(), {MUTABLE}))",
    "functionlocal": f"varDecl(isStaticLocal(), unless(hasThreadStorageDuration()), {MUTABLE}))",
    "namespace": f"varDecl(hasGlobalStorage(), isDefinition(), unless(isStaticLocal()),"
                 f" unless(hasThreadStorageDuration()), unless(parmVarDecl()), {MUTABLE}))",
}
KINDS = {"namespace": "namespace", "functionlocal": "function-local", "threadlocal": "thread-local"}
# "path:line:col: note: "kind" binds here" followed by the source line, which names the variable.
BINDS = re.compile(r'^(\S+?):(\d+):\d+: note: "(\w+)" binds here')
# The document's sentence of the last count.
SAID = re.compile(r"at the last count (\d+):\s+(\d+) at namespace scope \(with static data members\),\s+"
                  r"(\d+) function-local statics\s+and\s+(\d+) thread-locals")
SKIPPED = 77
# What a build adds for its precompiled headers: GCC's (-include <target>/cmake_pch.hxx with its
# .gch beside it, -Winvalid-pch) and clang's (-Xclang -include-pch -Xclang <file>.pch). clang-query
# cannot read GCC's precompiled form and refuses the file; every file compiles from its own
# includes alone, so the query is handed the commands without them (and without -Werror).
PCH_INCLUDE = re.compile(r"cmake_pch\.(hxx|h|hpp)$")


def without_precompiled_headers(arguments):
    kept = []
    i = 0
    while i < len(arguments):
        arg = arguments[i]
        if arg == "-Winvalid-pch" or arg == "-Werror" or arg.startswith("-Werror="):
            # A warning (or a GCC option clang does not know) is no reason to leave a file out.
            i += 1
        elif arg == "-include" and i + 1 < len(arguments) and PCH_INCLUDE.search(arguments[i + 1]):
            i += 2
        elif arg.startswith("-include") and PCH_INCLUDE.search(arg[len("-include"):]):
            i += 1
        elif (arg == "-Xclang" and i + 3 < len(arguments) and arguments[i + 1] == "-include-pch"
              and arguments[i + 2] == "-Xclang"):
            i += 4
        else:
            kept.append(arg)
            i += 1
    return kept


def query_database(commands, folder):
    """Writes into folder the compile commands without their precompiled headers."""
    entries = []
    for entry in commands:
        entry = dict(entry)
        arguments = entry.pop("arguments", None) or shlex.split(entry.pop("command", ""))
        entry["arguments"] = without_precompiled_headers(arguments)
        entries.append(entry)
    with open(os.path.join(folder, "compile_commands.json"), "w", encoding="utf-8") as out:
        json.dump(entries, out)


def query(clang_query, build, sources):
    with tempfile.NamedTemporaryFile("w", suffix=".query", delete=False) as script:
        script.write("set output diag\nset bind-root false\n")
        for name, matcher in MATCHERS.items():
            script.write(f"match {matcher}.bind(\"{name}\")\n")
    try:
        run = subprocess.run([clang_query, "-p", build, "-f", script.name, *sources], capture_output=True,
                             text=True)
    finally:
        os.unlink(script.name)
    # A file clang-query could not parse has no matches: counting on would report too few.
    if run.returncode != 0:
        failed = [line for line in run.stderr.splitlines() if "error" in line.lower()]
        raise RuntimeError("clang-query failed on " + (", ".join(failed[:5]) or f"exit status {run.returncode}"))
    out = run.stdout
    hits = []
    lines = out.splitlines()
    for i, line in enumerate(lines):
        m = BINDS.match(line)
        if m and m.group(3) in KINDS:
            hits.append((KINDS[m.group(3)], os.path.realpath(m.group(1)), int(m.group(2)),
                         lines[i + 1].strip() if i + 1 < len(lines) else ""))
    return hits


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", help="a build folder with compile_commands.json")
    parser.add_argument("--list", action="store_true", help="list every variable counted")
    parser.add_argument("-j", type=int, default=4, help="clang-query processes at once (4)")
    parser.add_argument("--check", metavar="DOCUMENT", help="compare with the counts the document gives")
    args = parser.parse_args()

    clang_query = shutil.which("clang-query")
    if not clang_query:
        print("clang-query not found (Debian: clang-tools)", file=sys.stderr)
        sys.exit(SKIPPED if args.check else 1)
    said = None
    if args.check:
        said = SAID.search(open(args.check, encoding="utf-8").read())
        if not said:
            sys.exit(f"{args.check} gives no count (\"at the last count N: ...\")")
    root = os.path.realpath(os.path.join(os.path.dirname(__file__), ".."))
    commands = json.load(open(os.path.join(args.build, "compile_commands.json")))
    folders = tuple(os.path.join(root, f) + os.sep for f in PRODUCTION)
    sources = sorted({os.path.realpath(e["file"]) for e in commands if os.path.realpath(e["file"]).startswith(folders)})

    found = {}
    chunks = [sources[i::args.j * 4] for i in range(args.j * 4)]
    with tempfile.TemporaryDirectory() as database, concurrent.futures.ThreadPoolExecutor(args.j) as pool:
        query_database(commands, database)
        try:
            for hits in pool.map(lambda chunk: query(clang_query, database, chunk), chunks):
                for kind, path, line, text in hits:
                    if path.startswith(folders):
                        found[(path, line)] = (kind, text)
        except RuntimeError as failure:
            sys.exit(str(failure))

    counts = collections.Counter(kind for kind, _ in found.values())
    if args.list:
        for (path, line), (kind, text) in sorted(found.items()):
            print(f"{kind:15} {os.path.relpath(path, root)}:{line}: {text}")
    print(f"{len(sources)} files: {sum(counts.values())} process-wide mutable variables: "
          + ", ".join(f"{kind} {counts[kind]}" for kind in KINDS.values()))
    if said:
        counted = (sum(counts.values()), counts["namespace"], counts["function-local"], counts["thread-local"])
        given = tuple(int(n) for n in said.groups())
        if counted != given:
            sys.exit(f"{args.check} says {given[0]} (namespace {given[1]}, function-local {given[2]}, "
                     f"thread-local {given[3]}); counted {counted[0]} (namespace {counted[1]}, "
                     f"function-local {counted[2]}, thread-local {counted[3]}): see --list")


if __name__ == "__main__":
    main()
