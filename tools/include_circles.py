#!/usr/bin/env python3
"""The include picture of a folder: one node per unit (X.h with X.cpp), an arrow from a unit to
each unit of the folder whose header one of its files includes. Prints the circles (units that
reach each other through arrows) and the arrows inside them, which run back up.

    tools/include_circles.py engine [--arrows]
"""
import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def units(root: Path, folder: str):
    graph = {}
    base = root / folder
    for path in sorted(base.rglob("*")):
        if path.suffix not in (".h", ".cpp", ".def"):
            continue
        unit = str(path.relative_to(root).with_suffix(""))
        targets = graph.setdefault(unit, set())
        for line in path.read_text(errors="replace").splitlines():
            m = INCLUDE.match(line)
            if m and m.group(1).startswith(folder + "/"):
                target = str(Path(m.group(1)).with_suffix(""))
                if target != unit:
                    targets.add(target)
    for targets in graph.values():
        targets &= graph.keys()
    return graph


def circles(graph):
    # Tarjan's strongly connected components, iteratively.
    index, low, on, stack, out, counter = {}, {}, set(), [], [], [0]
    for start in graph:
        if start in index:
            continue
        work = [(start, iter(sorted(graph[start])))]
        index[start] = low[start] = counter[0]; counter[0] += 1
        stack.append(start); on.add(start)
        while work:
            node, it = work[-1]
            nxt = next(it, None)
            if nxt is None:
                work.pop()
                if work:
                    low[work[-1][0]] = min(low[work[-1][0]], low[node])
                if low[node] == index[node]:
                    comp = []
                    while True:
                        w = stack.pop(); on.discard(w); comp.append(w)
                        if w == node:
                            break
                    if len(comp) > 1:
                        out.append(sorted(comp))
            elif nxt not in index:
                index[nxt] = low[nxt] = counter[0]; counter[0] += 1
                stack.append(nxt); on.add(nxt)
                work.append((nxt, iter(sorted(graph[nxt]))))
            elif nxt in on:
                low[node] = min(low[node], index[nxt])
    return out


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "engine"
    root = Path(__file__).resolve().parent.parent
    graph = units(root, folder)
    found = circles(graph)
    inside = [(a, b) for comp in found for a in comp for b in sorted(graph[a]) if b in comp]
    print(f"{len(graph)} units, {sum(len(t) for t in graph.values())} arrows, "
          f"{len(found)} circles, {len(inside)} arrows inside circles")
    for comp in found:
        print(f"circle of {len(comp)}: " + ", ".join(comp))
    if "--arrows" in sys.argv:
        for a, b in inside:
            print(f"  {a} -> {b}")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
