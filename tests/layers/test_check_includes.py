#!/usr/bin/env python3
"""check_includes.py against small trees, one fault each: it must name the
fault and fail, and pass the same tree without it.

usage: test_check_includes.py PROJECT_ROOT
"""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

# A tree that keeps the map: the model includes text, run includes scenario.
CLEAN = {
    "src/genom.h": '#include "text/gene_text.h"\n',
    "src/text/gene_text.h": "",
    "src/scenario/record.h": '#include "genom.h"\n',
    "src/run/loop.cpp": '#include "run/loop.h"\n#include "scenario/record.h"\n',
    "src/run/loop.h": "",
    "src/outputs/report/page.h": '#include "outputs/table.h"\n#include "run/loop.h"\n',
    "src/outputs/table.h": '#include "outputs/report/page.h"\n',
    "src/cli/main.cpp": '#include "main.h"\n#include "outputs/table.h"\n',
    "src/cli/main.h": "",
    "src/outputs/library.h": '#include "run/loop.h"\n',
    "src/outputs/report/wasm/core.cpp": '#include "outputs/library.h"\n',
    "python/module.cpp": '#include "module.h"\n#include "outputs/library.h"\n',
    "python/module.h": "",
}

# name, files added to the clean tree, text the checker must print
CASES = [
    ("run includes outputs", {"src/run/bad.cpp": '#include "outputs/table.h"\n'},
     'src/run/bad.cpp:1: #include "outputs/table.h": src/run/ is below src/outputs/'),
    ("the model includes the driver", {"src/helpers.cpp": '\n#include "cli/main.h"\n'},
     'src/helpers.cpp:2: #include "cli/main.h": src/ is below src/cli/'),
    ("text includes the model", {"src/text/more.h": '#include "genom.h"\n'},
     'src/text/more.h:1: #include "genom.h": src/text/ is below src/'),
    ("an include climbs out", {"src/run/up.h": '#include "../outputs/table.h"\n'},
     'src/run/up.h:1: #include "../outputs/table.h": climbs out of its folder'),
    ("a folder outside the map", {"src/extra/x.h": ""},
     "src/extra/x.h: its folder is in no layer"),
    ("a folder outside the map, included", {"src/run/y.h": '#include "extra/x.h"\n'},
     'src/run/y.h:1: #include "extra/x.h": names a folder in no layer'),
    ("scenario and run include each other",
     {"src/scenario/back.h": '#include "run/loop.h"\n'},
     "folders include each other: src/run/ -> src/scenario/ -> src/run/"),
    ("the Python module reaches past the face",
     {"python/module.h": '#include "run/loop.h"\n'},
     'python/module.h:1: #include "run/loop.h": a driver beside the command line includes '
     'only outputs/library.h'),
    ("the page core reaches past the face",
     {"src/outputs/report/wasm/core.cpp": '#include "outputs/library.h"\n#include "genom.h"\n'},
     'src/outputs/report/wasm/core.cpp:2: #include "genom.h": a driver beside the command '
     'line includes only outputs/library.h'),
]


def make_tree(root, project, files):
    os.makedirs(os.path.join(root, "docs"))
    shutil.copy(os.path.join(project, "docs", "ARCHITECTURE.md"), os.path.join(root, "docs"))
    for path, text in files.items():
        os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
        with open(os.path.join(root, path), "w") as f:
            f.write(text)


def run_check(root):
    return subprocess.run([sys.executable, os.path.join(HERE, "check_includes.py"), root],
                          capture_output=True, text=True)


def main():
    project = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        clean = os.path.join(tmp, "clean")
        make_tree(clean, project, CLEAN)
        p = run_check(clean)
        if p.returncode != 0:
            failures.append(f"clean tree: status {p.returncode}, output {p.stdout!r}")
        for number, (name, added, expected) in enumerate(CASES):
            root = os.path.join(tmp, str(number))
            make_tree(root, project, {**CLEAN, **added})
            p = run_check(root)
            if p.returncode != 1 or expected not in p.stdout:
                failures.append(f"{name}: status {p.returncode}, expected {expected!r} in "
                                f"{p.stdout!r}")
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
