#!/usr/bin/env python3
"""Shows that the build refuses an upward include: a file compiled with the
include folders of one layer's library finds that layer's own header and
not the header of the layer above.

usage: layer_probe.py COMPILER INCLUDE_DIRS OWN_HEADER UPPER_HEADER
  INCLUDE_DIRS  the library's include folders, separated by ';' (as CMake
                lists them)
"""
import os
import subprocess
import sys
import tempfile


def compile_probe(compiler, dirs, header):
    with tempfile.TemporaryDirectory() as tmp:
        probe = os.path.join(tmp, "probe.cpp")
        with open(probe, "w") as f:
            f.write(f'#include "{header}"\n')
        cmd = [compiler, "-std=c++17", "-fsyntax-only"] + ["-I" + d for d in dirs] + [probe]
        return subprocess.run(cmd, capture_output=True, text=True)


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    compiler, dirs, own, upper = sys.argv[1], sys.argv[2].split(";"), sys.argv[3], sys.argv[4]
    dirs = [d for d in dirs if d]
    ok = True
    p = compile_probe(compiler, dirs, own)
    if p.returncode != 0:
        print(f"FAIL: the layer's own header {own} does not compile:\n{p.stderr}")
        ok = False
    p = compile_probe(compiler, dirs, upper)
    if p.returncode == 0 or f"{upper}: No such file or directory" not in p.stderr:
        print(f"FAIL: {upper}, of the layer above, was not refused as missing "
              f"(status {p.returncode}):\n{p.stderr}")
        ok = False
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
