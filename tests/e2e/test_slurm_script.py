#!/usr/bin/env python3
"""scripts/morvel-slurm.sh without a cluster (test_slurm.py runs it on one).

- The jobs' own modes, run here as Slurm would run them: the array tasks
  (SLURM_ARRAY_TASK_ID = 1..M) then the assembling job give the plain run's
  output byte for byte, in both modes and with the matrix; a failing task
  leaves no part; assembling with a part missing writes no result.
- Submission with stand-in sbatch and scancel programs that record their
  arguments: the array, the dependency on it, the options passed through; and
  when the second submission is refused, the array job is cancelled.
- Every refusal before submitting, with its exact message and status 1,
  sbatch missing included.

usage: test_slurm_script.py BINARY PROJECT_ROOT
"""
import os
import shutil
import sys
import tempfile

from e2e_support import check, finish, run, write_related_genomes

BINARY = os.path.abspath(sys.argv[1])
SCRIPT = os.path.join(os.path.abspath(sys.argv[2]), "scripts", "morvel-slurm.sh")
BASH = shutil.which("bash")


def script(*args, env=None, task=None):
    """The job script run outside any Slurm job of the test's own (with none
    of its variables) but for `env` and, when given, the array task."""
    e = {k: None for k in os.environ if k.startswith(("SLURM_", "SBATCH_"))}
    e.update(env or {})
    if task is not None:
        e["SLURM_ARRAY_TASK_ID"] = str(task)
    return run([BASH, SCRIPT, *args], env=e, text=True, timeout=120)


def plain(*args):
    """The standard output of a plain run, which must succeed."""
    return run([BINARY, *args], check=True).stdout


def read(path):
    with open(path, "rb") as f:
        return f.read()


def run_jobs_by_hand(mode, genomes, shards, outdir, morvel, phylip="none"):
    """What the two jobs do, in order; returns the assembling run."""
    os.makedirs(outdir)
    for k in range(1, shards + 1):
        script("--task", mode, genomes, str(shards), outdir, morvel, "1", task=k)
    return script("--assemble", mode, genomes, str(shards), outdir, morvel, phylip)


def check_job_modes(tmp, genomes):
    out = os.path.join(tmp, "distance")
    r = run_jobs_by_hand("distance", genomes, 4, out, BINARY, "max")
    check(r.returncode == 0, f"assembling the distance mode: {r.stderr}")
    check(read(os.path.join(out, "distances.tsv")) == plain("-d", "-f", genomes),
          "distances.tsv differs from the plain -d run")
    check(read(os.path.join(out, "matrix.phy")) == plain("--phylip=max", "-f", genomes),
          "matrix.phy differs from the plain --phylip=max run")
    check(sorted(os.listdir(out)) ==
          ["distances.tsv", "matrix.phy"] + [f"part-00{k}.txt" for k in range(1, 5)],
          f"distance folder: {sorted(os.listdir(out))}")

    # More than 999 shards: four digits in every name, so that they sort.
    out = os.path.join(tmp, "scenarios")
    os.makedirs(out)
    for k in (1, 2, 1000):
        script("--task", "scenarios", genomes, "1000", out, BINARY, "1", task=k)
    check(sorted(os.listdir(out)) == ["part-0001.txt", "part-0002.txt", "part-1000.txt"],
          f"names of 1000 shards: {sorted(os.listdir(out))}")
    shutil.rmtree(out)
    r = run_jobs_by_hand("scenarios", genomes, 3, out, BINARY)
    check(r.returncode == 0 and read(os.path.join(out, "scenarios.txt")) == plain("-f", genomes),
          f"scenarios.txt differs from the plain run: {r.stderr}")

    # A task whose morvel fails after writing a line leaves nothing behind.
    failing = os.path.join(tmp, "failing-morvel")
    with open(failing, "w") as f:
        f.write('#!/bin/sh\necho "a partial line"\necho "refused" >&2\nexit 1\n')
    os.chmod(failing, 0o755)
    out = os.path.join(tmp, "failing")
    os.makedirs(out)
    r = script("--task", "distance", genomes, "3", out, failing, "1", task=2)
    check((r.returncode, r.stderr) ==
          (1, f"refused\nmorvel-slurm: shard 2/3 failed; {out}/part-002.txt was not written\n"),
          f"failing task: {r.returncode} {r.stderr!r}")
    check(os.listdir(out) == [], f"a failed task left {os.listdir(out)}")

    # Assembling with part 2 missing writes no result in either mode.
    for mode, result in (("distance", "distances.tsv"), ("scenarios", "scenarios.txt")):
        out = os.path.join(tmp, "gap-" + mode)
        os.makedirs(out)
        for k in (1, 3):
            script("--task", mode, genomes, "3", out, BINARY, "1", task=k)
        r = script("--assemble", mode, genomes, "3", out, BINARY, "none")
        part = f"{out}/part-002.txt"
        want = (f"morvel: --merge: cannot read {part}: No such file or directory\n"
                "morvel-slurm: assembling failed; no result was written\n"
                if mode == "distance" else
                f"morvel-slurm: {part} is missing; {out}/{result} was not written\n")
        check((r.returncode, r.stderr) == (1, want), f"{mode} gap: {r.returncode} {r.stderr!r}")
        check(sorted(os.listdir(out)) == ["part-001.txt", "part-003.txt"],
              f"{mode} gap left {sorted(os.listdir(out))}")


def stand_ins(tmp, refuse_second):
    """A folder with an sbatch that answers job ids 41, 42, ... (refusing the
    second call if asked) and an scancel, both logging their arguments."""
    folder = os.path.join(tmp, "bin-" + str(refuse_second))
    os.makedirs(folder)
    log = os.path.join(folder, "calls")
    with open(os.path.join(folder, "sbatch"), "w") as f:
        f.write(f"""#!/bin/sh
n=$(($(cat {log}.n 2>/dev/null || echo 0) + 1)); echo $n > {log}.n
printf 'sbatch' >> {log}; printf ' [%s]' "$@" >> {log}; echo >> {log}
if [ $n = 2 ] && [ {int(refuse_second)} = 1 ]; then echo "sbatch: error: refused" >&2; exit 1; fi
echo "$((40 + n));cluster"
""")
    with open(os.path.join(folder, "scancel"), "w") as f:
        f.write(f"#!/bin/sh\nprintf 'scancel' >> {log}; printf ' [%s]' \"$@\" >> {log}; "
                f"echo >> {log}\n")
    for name in ("sbatch", "scancel"):
        os.chmod(os.path.join(folder, name), 0o755)
    return folder, log


def check_submission(tmp, genomes):
    folder, log = stand_ins(tmp, False)
    env = {"PATH": folder + os.pathsep + os.environ["PATH"]}
    out = os.path.join(tmp, "submitted")
    r = script("--distance", "--phylip=mean", "--threads", "2", "--morvel", BINARY,
               "--sbatch", "--partition=long --time=5", "--job-name", "mv", genomes, "12", out,
               env=env)
    check((r.returncode, r.stdout, r.stderr) ==
          (0, f"41\tarray job: 12 tasks, {out}/part-*.txt\n"
              f"42\tassembling job, after every task succeeded: {out}/distances.tsv and "
              f"{out}/matrix.phy\n", ""),
          f"submission: {r.returncode} {r.stdout!r} {r.stderr!r}")
    with open(log) as f:
        calls = f.read().splitlines()
    self_path = os.path.realpath(SCRIPT)
    check(calls == [
        f"sbatch [--parsable] [--job-name=mv] [--array=1-12] [--cpus-per-task=2] "
        f"[--output={out}/logs/task-%a.log] [--partition=long] [--time=5] [{self_path}] "
        f"[--task] [distance] [{genomes}] [12] [{out}] [{BINARY}] [2]",
        f"sbatch [--parsable] [--job-name=mv-assemble] [--dependency=afterok:41] "
        f"[--kill-on-invalid-dep=yes] [--output={out}/logs/assemble.log] [--partition=long] "
        f"[--time=5] [{self_path}] [--assemble] [distance] [{genomes}] [12] [{out}] "
        f"[{BINARY}] [mean]"], f"sbatch calls:\n" + "\n".join(calls))

    folder, log = stand_ins(tmp, True)
    env = {"PATH": folder + os.pathsep + os.environ["PATH"]}
    r = script("--morvel", BINARY, genomes, "3", os.path.join(tmp, "refused"), env=env)
    check((r.returncode, r.stdout, r.stderr) ==
          (1, "", "sbatch: error: refused\nmorvel-slurm: sbatch refused the assembling job; "
                  "array job 41 was cancelled\n"),
          f"refused submission: {r.returncode} {r.stdout!r} {r.stderr!r}")
    with open(log) as f:
        check(f.read().splitlines()[-1] == "scancel [41]", "the array job was not cancelled")


def check_refusals(tmp, genomes):
    used = os.path.join(tmp, "used")
    os.makedirs(used)
    with open(os.path.join(used, "part-001.txt"), "w"):
        pass
    # Only bash on PATH: enough for everything before the sbatch check.
    no_slurm = os.path.join(tmp, "bash-only")
    os.makedirs(no_slurm)
    os.symlink(BASH, os.path.join(no_slurm, "bash"))
    out = os.path.join(tmp, "new")
    rows = [
        ([], "expected FILE SHARDS OUTDIR, got 0 argument(s) (see --help)"),
        ([genomes, "3"], "expected FILE SHARDS OUTDIR, got 2 argument(s) (see --help)"),
        ([genomes, "0", out], "SHARDS must be a whole number from 1 to 999999, got '0'"),
        ([genomes, "3x", out], "SHARDS must be a whole number from 1 to 999999, got '3x'"),
        (["--threads", "0", genomes, "3", out],
         "--threads expects a whole number from 1 to 9999, got '0'"),
        (["--phylip=avg", genomes, "3", out], "--phylip expects min, max or mean, got 'avg'"),
        (["--phylip", genomes, "3", out],
         "--phylip needs --distance (the matrix is assembled from distance lines)"),
        (["--bogus", genomes, "3", out], "unknown option '--bogus' (see --help)"),
        ([os.path.join(tmp, "absent.txt"), "3", out],
         f"cannot read the gene-order file {tmp}/absent.txt"),
        (["--morvel", genomes, genomes, "3", out],
         f"--morvel: {genomes} is not an executable file"),
        (["--morvel", BINARY, genomes, "3", used],
         f"{used} already holds part-001.txt of an earlier run; use an empty folder"),
    ]
    for args, message in rows:
        r = script(*args)
        check((r.returncode, r.stdout, r.stderr) == (1, "", f"morvel-slurm: {message}\n"),
              f"{args}: {r.returncode} {r.stdout!r} {r.stderr!r}")
    r = script("--morvel", BINARY, genomes, "3", out, env={"PATH": no_slurm})
    check((r.returncode, r.stderr) ==
          (1, "morvel-slurm: sbatch not found: this script submits Slurm jobs (is Slurm "
              "installed and on PATH?)\n"), f"without sbatch: {r.returncode} {r.stderr!r}")
    r = script("--help")
    check(r.returncode == 0 and r.stdout.startswith("usage: morvel-slurm ") and
          r.stderr == "", f"--help: {r.returncode} {r.stderr!r}")


def main():
    with tempfile.TemporaryDirectory() as tmp:
        genomes = os.path.join(tmp, "genomes.txt")
        write_related_genomes(genomes, 25, 12, 4)
        check_job_modes(tmp, genomes)
        check_submission(tmp, genomes)
        check_refusals(tmp, genomes)
    return finish("test_slurm_script")


if __name__ == "__main__":
    sys.exit(main())
