"""What the benchmark scripts share: the repository's own files as defaults,
the floor program built on demand, and the test for options a morvel binary
may not have yet."""
import os
import shutil
import subprocess
import sys

BENCH = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(BENCH)
DEFAULT_MORVEL = os.path.join(ROOT, "build", "morvel")
DEFAULT_GEN = os.path.join(BENCH, "gen_orders.py")
DEFAULT_MITOZOA = os.path.join(ROOT, "tests", "data", "mitozoa", "mitozoa_37genes_all.txt")
FLOOR_SOURCE = os.path.join(BENCH, "floor.cpp")


def executable(path, what, hint):
    """The absolute path of `path`; ends the script, saying how to get it,
    when it is not an executable file."""
    if not (os.path.isfile(path) and os.access(path, os.X_OK)):
        sys.exit(f"{what} is not an executable file: {path}\n{hint}")
    return os.path.abspath(path)


def readable(path, what):
    if not os.path.isfile(path):
        sys.exit(f"{what} not found: {path}")
    return os.path.abspath(path)


def morvel_binary(path):
    return executable(path, "morvel", "Build it first: cmake -S . -B build && cmake --build build -j2")


def floor_binary(path, work):
    """`path` when given; else bench/floor.cpp compiled with -O2 into `work`
    (the compiler is $CXX, or g++)."""
    if path:
        return executable(path, "the floor program",
                          "Build it with -DMORVEL_BENCH=ON (build-bench/bench/floor), "
                          "or leave out --floor to have it compiled here.")
    compiler = os.environ.get("CXX") or "g++"
    if shutil.which(compiler) is None:
        sys.exit(f"cannot compile the floor program: no compiler '{compiler}' (set CXX)")
    out = os.path.join(work, "floor")
    cmd = [compiler, "-O2", "-std=c++17", "-o", out, FLOOR_SOURCE]
    done = subprocess.run(cmd, stdin=subprocess.DEVNULL, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"cannot compile the floor program: {' '.join(cmd)}\n{done.stderr}")
    return out


def generate(gen, path, *args):
    """Writes the generator's output for `args` to `path`."""
    with open(path, "wb") as out:
        done = subprocess.run([sys.executable, gen, *map(str, args)], stdout=out,
                              stdin=subprocess.DEVNULL)
    if done.returncode != 0:
        sys.exit(f"the generator failed ({done.returncode}): {gen} {' '.join(map(str, args))}")


def option_probe(morvel, args, gene_file):
    """Runs morvel with `args` on the small file `gene_file`. Returns None when
    the run succeeds, "missing" when the binary does not know the option (it
    exits with status 1 naming an unrecognized option), and otherwise the
    first line of its complaint."""
    done = subprocess.run([morvel, *args, "-f", gene_file], stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if done.returncode == 0:
        return None
    err = done.stderr.decode("utf-8", "replace")
    if done.returncode == 1 and "unrecognized option" in err:
        return "missing"
    first = err.strip().splitlines()[0] if err.strip() else "no message"
    return f"exit status {done.returncode}: {first}"


def small_gene_file(path):
    """Three genomes of four genes: enough for any option to run."""
    with open(path, "w", encoding="utf-8") as f:
        f.write(">a\ng1 g2 g3 g4\n>b\ng1 -g3 -g2 g4\n>c\ng4 g1 g2 g3\n")
    return path
