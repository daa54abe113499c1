"""What the test scripts share: the one runner of the tool (and of the other
programs the scripts drive), the one reader and the writers of gene-order
files, the record of failed checks and how a script reports it at its end,
the strand flip of a gene token, and the Python modules a script needs.

The end-to-end scripts (tests/e2e) import it from their own folder; the
Python module's tests (tests/python) put that folder on their path."""
import ctypes
import importlib
import os
import random
import shutil
import signal
import socket
import subprocess
import sys
from typing import NamedTuple, Union

failures = []

SKIPPED = 77  # CTest reports a script that exits with this status as skipped


def fail(what):
    failures.append(what)
    print("FAIL:", what)


def check(cond, what):
    if not cond:
        fail(what)


missing_packages = []


def missing(package, what):
    """Notes that the checks of `what` could not run: `package` is not
    installed. The script goes on with its other checks and then ends as
    skipped (unless one of them failed), naming the package."""
    print(f"not checked ({what}): needs the Debian package {package}")
    missing_packages.append(package)


not_run = []


def cannot_run(what, why):
    """Notes that the checks of `what` cannot run here for a reason other
    than a package (a sanitizer build, a user other than root). The script
    goes on and then ends as skipped, as after missing()."""
    print(f"not checked ({what}): {why}")
    not_run.append(f"{what}: {why}")


def plain_build_only(what):
    """Leaves out the checks of `what` on a sanitizer build, which they do
    not describe: they bound the program's memory, and AddressSanitizer
    reserves terabytes of address space and keeps freed memory in
    quarantine. They run on the plain build (the first stage of CI), so this
    is no skip: the sanitizer stage runs every check that applies to it."""
    print(f"left out on this sanitizer build ({what}): checked on the plain build")


def finish(name):
    """Reports the checks of script `name`; returns its exit status: 1 when
    a check failed, else 77 (skipped) when a check could not run, else 0."""
    if failures:
        print(f"{name}: {len(failures)} check(s) failed")
        return 1
    if missing_packages:
        print(f"SKIP: needs the Debian package(s) {' '.join(sorted(set(missing_packages)))}; "
              f"every other check of {name} passed")
        return SKIPPED
    if not_run:
        print(f"SKIP: {'; '.join(not_run)}; every other check of {name} passed")
        return SKIPPED
    print(f"{name}: all checks passed")
    return 0


class Result(NamedTuple):
    """A finished run: the exit status (negative: the signal that ended the
    program) and what it wrote, as bytes, or as text when run with text=True.
    The field names are those of subprocess.CompletedProcess, and like a tuple
    it unpacks as (status, stdout, stderr)."""
    returncode: int
    stdout: Union[bytes, str, None]
    stderr: Union[bytes, str, None]


def run(command, env=None, check=False, **options):
    """Runs `command` (the program, then its arguments) to its end and returns
    its Result. Standard output and error are captured and standard input is
    empty, unless `options` say otherwise (stdin=, input=, stdout=, stderr=).
    `env` holds variables set over this process's environment (None unsets
    one). The run may take `timeout` seconds (600 unless given), after which
    subprocess.TimeoutExpired is raised: a hang fails the script instead of
    blocking the suite. With check=True a nonzero status raises
    subprocess.CalledProcessError. The other options are those of
    subprocess.run (cwd, text, errors, preexec_fn, ...)."""
    if "input" not in options:
        options.setdefault("stdin", subprocess.DEVNULL)
    options.setdefault("stdout", subprocess.PIPE)
    options.setdefault("stderr", subprocess.PIPE)
    options.setdefault("timeout", 600)
    if env is not None:
        options["env"] = {k: v for k, v in dict(os.environ, **env).items() if v is not None}
    p = subprocess.run(command, check=check, **options)
    return Result(p.returncode, p.stdout, p.stderr)


def runner(program, **defaults):
    """A function that runs `program` on the arguments it is given, as run()
    does, with the options `defaults` unless the call gives others: a script
    binds its tool once, as in run = runner(binary, text=True)."""
    def run_program(*args, **options):
        return run([program, *args], **dict(defaults, **options))
    return run_program


def output(command, **options):
    """The standard output of a run of `command` that should succeed, as text
    unless the options say text=False: a nonzero status is recorded as a
    failed check, naming the command and the start of its standard error,
    and the script goes on with what was written."""
    options.setdefault("text", True)
    p = run(command, **options)
    if p.returncode != 0:
        fail(f"{os.path.basename(command[0])} {' '.join(command[1:])}: status {p.returncode}: "
             f"{p.stderr[:300]}")
    return p.stdout


def bounded(command, size):
    """`command` run with its address space bounded to `size` bytes (None: no
    bound). prlimit, rather than a function run in the child before the
    program, which is unsafe while a writer thread runs. A sanitizer build
    reserves terabytes of address space up front: see has_asan."""
    return command if size is None else ["prlimit", "--as=%d" % size, "--"] + command


WHITESPACE = b" \t\n\v\f\r"  # what the tool strips from each line (isspace in the "C" locale)


def read_genomes(path, encoding="utf-8", plus=True):
    """The genomes of a gene-order file as (name, tokens) pairs, read by the
    format's rules: the one reader of the format for the test scripts. Each
    line is stripped of whitespace; a blank line and one that begins with
    "#", "(" or "]" is passed over; one that begins with ">" starts a genome
    named by the rest of it (stripped); any other line adds the tokens it
    holds between spaces (a tab belongs to the token it stands in). Tokens
    are as written, signs included; with plus=False a "+" in front is
    dropped. Names and tokens are text in `encoding`, or bytes when
    encoding=None."""
    genomes = []
    with open(path, "rb") as f:
        for line in f:
            line = line.strip(WHITESPACE)
            if not line or line[:1] in (b"#", b"(", b"]"):
                continue
            if line[:1] == b">":
                genomes.append((line[1:].strip(WHITESPACE), []))
            else:
                genomes[-1][1].extend(t[1:] if not plus and t[:1] == b"+" else t
                                      for t in line.split(b" ") if t)
    if encoding is None:
        return genomes
    return [(name.decode(encoding), [t.decode(encoding) for t in tokens])
            for name, tokens in genomes]


def write_genomes(path, genomes, header=""):
    """Writes (name, tokens) pairs as a gene-order file, after the text
    `header` (comment lines, say); returns the path."""
    with open(path, "w") as f:
        f.write(header)
        for name, tokens in genomes:
            f.write(f">{name}\n{' '.join(tokens)}\n")
    return str(path)


def random_genomes(rng, count, genes, name="G{}", minus=0.5, first=0):
    """`count` random signed orders, as (name, tokens) pairs, of the genes
    g{first}, g{first + 1}, ...: each a shuffle of them, each gene reversed
    with probability `minus`; genome i is called name.format(i)."""
    gene_names = [f"g{k}" for k in range(first, first + genes)]
    result = []
    for i in range(count):
        order = gene_names[:]
        rng.shuffle(order)
        result.append((name.format(i), [("-" if rng.random() < minus else "") + x for x in order]))
    return result


def write_related_genomes(path, genomes, genes, seed, name=lambda g: f"genome {g}"):
    """Writes genomes that descend from one another by a few inversions each,
    with some exact copies, so that both equal and different pairs occur.
    Genome g (from 0) is called name(g)."""
    rng = random.Random(seed)
    start = [f"g{k}" for k in range(1, genes + 1)]
    pool = [[(1, x) for x in start]]
    with open(path, "w") as f:
        for g in range(genomes):
            order = list(rng.choice(pool))
            for _ in range(rng.randrange(0, 4)):
                i, j = sorted(rng.sample(range(genes), 2))
                order[i:j + 1] = [(-s, x) for s, x in reversed(order[i:j + 1])]
            pool.append(order)
            f.write(f">{name(g)}\n")
            f.write(" ".join(("-" if s < 0 else "") + x for s, x in order) + "\n")


def flip(token):
    """The gene token as read from the other strand."""
    return token[1:] if token.startswith("-") else "-" + token.lstrip("+")


def skip(package, why=""):
    """Ends the script as skipped: the tool it needs is missing here."""
    print(f"SKIP: needs the Debian package {package}" + (f" ({why})" if why else ""))
    raise SystemExit(SKIPPED)


def has_asan(binary):
    """Whether the binary was built with AddressSanitizer (which needs far
    more address space than a memory limit leaves)."""
    with open(binary, "rb") as f:
        return b"__asan_init" in f.read()


SYSTEM_PYTHON = "/usr/bin/python3"  # Debian's, with the Debian packages of Python modules


def need_module(module, package):
    """Returns the imported module. When the Python running the script lacks
    it, the script starts again under the system's Python, which holds the
    Debian packages; when that lacks it too, the script ends as skipped."""
    try:
        return importlib.import_module(module)
    except ImportError:
        pass
    if os.path.exists(SYSTEM_PYTHON) and os.environ.get("MORVEL_E2E_RESTARTED") is None:
        os.environ["MORVEL_E2E_RESTARTED"] = "1"
        sys.stdout.flush()
        os.execv(SYSTEM_PYTHON, [SYSTEM_PYTHON] + sys.argv)
    skip(package)


# For the scripts that start daemons (sshd, the Slurm daemons).

SBIN_PATH = os.environ.get("PATH", "") + ":/usr/sbin:/sbin"  # where the daemons are


def tool(name):
    """The path of program `name` on the PATH or in the sbin folders, or None."""
    return shutil.which(name, path=SBIN_PATH)


def free_port():
    """A TCP port of the loopback address that nothing listens on now."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def die_with_parent():
    """Runs in a daemon before exec: the kernel sends it SIGTERM when the
    test process ends, however it ends."""
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


def stop(process, seconds):
    """Ends a started process: SIGTERM, then SIGKILL when it has not ended
    within `seconds`."""
    process.terminate()
    try:
        process.wait(seconds)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


# For the scripts that read files of many gzip members.

def gff3_in_many_members(root, folder, records=60, filler=1100000):
    """Writes a GFF3 file of `records` copies of a real RefSeq record, each
    renamed and followed by `filler` bytes of comment lines that compress
    poorly, and its bgzip form: a member per 65,280 bytes, about a thousand
    in all. Returns (plain, bgzipped, shifted, names): `shifted` is the
    bgzipped file after one empty member that puts the start of a member at
    byte 65,537 + 65,536 k, the last byte of a reader's 64 KiB block after the
    file's first two bytes. None when bgzip (Debian package tabix) is missing."""
    bgzip = shutil.which("bgzip")
    if bgzip is None:
        return None
    with open(os.path.join(root, "tests", "data", "genbank", "NC_029888.gff3"), "rb") as f:
        lines = [l for l in f.read().splitlines(keepends=True) if not l.startswith(b"#")]
    rng = random.Random(38)
    names, parts = [], [b"##gff-version 3\n"]
    for i in range(records):
        names.append(f"R{i}.1")
        parts += [l.replace(b"NC_029888.1", names[-1].encode()) for l in lines]
        noise = rng.getrandbits(8 * filler // 2).to_bytes(filler // 2, "little").hex()
        parts += [b"# " + noise[k:k + 78].encode() + b"\n" for k in range(0, len(noise), 78)]
    plain = os.path.join(folder, "members.gff3")
    with open(plain, "wb") as f:
        f.write(b"".join(parts))
    subprocess.run([bgzip, "-k", "-f", plain], check=True)
    packed = plain + ".gz"
    with open(packed, "rb") as f:
        data = f.read()
    starts, at = [], 0
    while at < len(data):  # a bgzip member says its size in its header's extra field
        starts.append(at)
        at += int.from_bytes(data[at + 16:at + 18], "little") + 1
    middle = starts[len(starts) // 2]
    pad = (1 - middle) % 65536
    pad += 65536 if pad < 21 else 0  # an empty member is at least 21 bytes
    # An empty member whose header holds a comment of pad - 21 bytes.
    empty = b"\x1f\x8b\x08\x10\0\0\0\0\0\xff" + b"c" * (pad - 21) + b"\0\x03\x00" + b"\0" * 8
    shifted = os.path.join(folder, "shifted.gff3.gz")
    with open(shifted, "wb") as f:
        f.write(empty + data)
    assert (pad + middle) % 65536 == 1 and len(starts) > 900
    return plain, packed, shifted, names


def option_choices(table, name):
    """The fixed values of option --`name`, as the program's option table tool
    `table` prints them (tests/tools/option_table.cpp): for the tests that
    hold a message to the values the program offers, whatever they are."""
    r = run([table], text=True)
    check(r.returncode == 0, f"{table}: status {r.returncode}: {r.stderr}")
    for line in r.stdout.splitlines():
        columns = line.split("\t")
        if columns[0] == name:
            return columns[2].split()
    fail(f"{table} prints no row for --{name}")
    return []


def alternatives(words):
    """`words` as the program's messages list them: "a, b or c"."""
    return ", ".join(words[:-1]) + " or " + words[-1] if len(words) > 1 else "".join(words)
