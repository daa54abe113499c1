#!/usr/bin/env python3
"""The map's guard: reads the include graph of src/ and fails on an include
that runs upward, against the layers of docs/ARCHITECTURE.md, or on a cycle
between folders.

usage: check_includes.py ROOT

The layers are the rows of the map's first table, lowest first, each with
its folder (`src/text/`, ...; `src/` holds the core model's own files). A
file may include files of its own layer and of the layers before it. Every
folder under src/ must lie in a layer of the map, and no include may climb
out of its folder with "..". The drivers beside the command line (the
Python module in python/, the report page's core in src/outputs/report/wasm/)
include only the library's face, outputs/library.h, and their own folder's
files. Prints one line per fault and exits 1, or prints the layers and
exits 0.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]+"([^"]+)"', re.M)

# The one header of the library that the drivers beside the command line see.
FACE = "outputs/library.h"
BESIDE_DRIVERS = ("python/", "src/outputs/report/wasm/")


def read_map(root):
    """The layers' folders, lowest first, from the map's first table."""
    folders = []
    with open(os.path.join(root, "docs", "ARCHITECTURE.md"), encoding="utf-8") as f:
        rows = [line for line in f.read().split("\n\n") if line.startswith("| layer")]
    if not rows:
        sys.exit("docs/ARCHITECTURE.md: no map (a table beginning '| layer')")
    for line in rows[0].splitlines()[2:]:
        cells = [cell.strip() for cell in line.strip("|").split("|")]
        found = re.match(r"`(src/(?:[a-z_]+/)*)`", cells[1]) if len(cells) > 1 else None
        if found:
            folders.append(found.group(1))
    return folders


def layer_of(path, folders):
    """The index in `folders` of the layer that holds `path` (relative to the
    root, '/'-separated), or None when no layer does."""
    best = None
    for index, folder in enumerate(folders):
        if not path.startswith(folder):
            continue
        if folder == "src/" and "/" in path[len(folder):]:
            continue  # the model owns only the files at the top of src/
        if best is None or len(folder) > len(folders[best]):
            best = index
    return best


def sources(root, top="src"):
    for folder, _, files in os.walk(os.path.join(root, top)):
        for name in sorted(files):
            if name.endswith((".h", ".cpp", ".h.in")):
                yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")


def resolve(root, path, included):
    """Where the compiler finds `included` from `path`: beside it first, then
    under src/ (generated headers resolve by name, as they will exist)."""
    beside = os.path.join(os.path.dirname(path), included)
    if os.path.exists(os.path.join(root, beside)):
        return os.path.normpath(beside).replace(os.sep, "/")
    return "src/" + included


def find_cycle(edges):
    """A cycle of the folder graph as a list of folders, or None."""
    state = {}

    def visit(node, trail):
        state[node] = "open"
        trail.append(node)
        for nxt in sorted(edges.get(node, ())):
            if state.get(nxt) == "open":
                return trail[trail.index(nxt):] + [nxt]
            if nxt not in state:
                cycle = visit(nxt, trail)
                if cycle:
                    return cycle
        trail.pop()
        state[node] = "done"
        return None

    for node in sorted(edges):
        if node not in state:
            cycle = visit(node, [])
            if cycle:
                return cycle
    return None


def beside_driver_faults(root):
    """Includes of the drivers beside the command line that reach past the
    face into the library."""
    faults = []
    paths = [p for top in ("python", "src") for p in sources(root, top)]
    for path in paths:
        if not path.startswith(BESIDE_DRIVERS):
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        for match in INCLUDE.finditer(text):
            included = match.group(1)
            if included == FACE or os.path.exists(
                    os.path.join(root, os.path.dirname(path), included)):
                continue
            line = text.count("\n", 0, match.start()) + 1
            faults.append(f"{path}:{line}: #include \"{included}\": a driver beside the "
                          f"command line includes only {FACE}")
    return faults


def check(root):
    folders = read_map(root)
    faults = []
    edges = {}
    for path in sources(root):
        own = layer_of(path, folders)
        if own is None:
            faults.append(f"{path}: its folder is in no layer of docs/ARCHITECTURE.md")
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        for match in INCLUDE.finditer(text):
            included = match.group(1)
            line = text.count("\n", 0, match.start()) + 1
            where = f"{path}:{line}: #include \"{included}\""
            if ".." in included.split("/"):
                faults.append(f"{where}: climbs out of its folder")
                continue
            target = layer_of(resolve(root, path, included), folders)
            if target is None:
                faults.append(f"{where}: names a folder in no layer")
                continue
            if target > own:
                faults.append(f"{where}: {folders[own]} is below {folders[target]}; "
                              "includes point down the map only")
            if target != own:
                edges.setdefault(folders[own], set()).add(folders[target])
    faults += beside_driver_faults(root)
    cycle = find_cycle(edges)
    if cycle:
        faults.append("folders include each other: " + " -> ".join(cycle))
    return folders, faults


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folders, faults = check(sys.argv[1])
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print("layers, lowest first: " + ", ".join(folders))
    return 0


if __name__ == "__main__":
    sys.exit(main())
