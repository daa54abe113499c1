#!/usr/bin/env python3
"""scripts/morvel-slurm.sh on a real one-node Slurm cluster made for the test.

The cluster: munged with a key of its own, slurmctld and slurmd, all run as
root in the foreground from a temporary folder (configuration, key, sockets,
state, spool and logs), listening on free ports of 127.0.0.1 only. The test
submits, on a generated file of a few hundred genomes:
  - the distance mode with --phylip=mean in 4 shards: distances.tsv must be
    the plain `morvel -d` output and matrix.phy the plain --phylip=mean one;
  - the scenario mode in 3 shards: scenarios.txt must be the plain output;
  - the distance mode through a morvel that fails on shard 2 of 3: that task
    ends FAILED, leaves no part-002.txt, the assembling job is cancelled
    (DependencyNeverSatisfied) and no distances.tsv appears.
Every daemon is stopped by its PID at the end, on failure too; they also get
SIGTERM from the kernel should the test itself be killed, and a watcher
process then ends what the cluster left running (job steps, job scripts:
the processes whose environment holds this cluster's SLURM_CONF) and removes
the temporary folder. The daemons' logs are printed when a check fails, or
always with MORVEL_SLURM_LOGS=1 in the environment.

usage: test_slurm.py BINARY PROJECT_ROOT
"""
import atexit
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from e2e_support import (SBIN_PATH, check, die_with_parent, fail, failures, finish, free_port, run,
                         skip, stop, tool, write_related_genomes)

BINARY = os.path.abspath(sys.argv[1])
SCRIPT = os.path.join(os.path.abspath(sys.argv[2]), "scripts", "morvel-slurm.sh")
TIME_LIMIT = 300  # seconds for the whole test, cluster start included
START = time.monotonic()
NEEDED = [("slurmctld", "slurm-wlm"), ("slurmd", "slurm-wlm"), ("sbatch", "slurm-wlm"),
          ("squeue", "slurm-wlm"), ("sinfo", "slurm-wlm"), ("scontrol", "slurm-wlm"),
          ("scancel", "slurm-wlm"), ("munged", "munge"), ("mungekey", "munge")]


def time_left():
    return TIME_LIMIT - (time.monotonic() - START)


def processes_of(marker):
    """PIDs of the processes whose environment holds the entry `marker`."""
    pids = []
    for entry in os.listdir("/proc"):
        if entry.isdigit() and int(entry) != os.getpid():
            try:
                with open(f"/proc/{entry}/environ", "rb") as f:
                    if marker in f.read().split(b"\0"):
                        pids.append(int(entry))
            except OSError:
                pass
    return pids


def end_processes_of(marker):
    """Ends, by PID, every process left by the cluster: TERM, then KILL."""
    for sig, pause in ((signal.SIGTERM, 5), (signal.SIGKILL, 0)):
        pids = processes_of(marker)
        for pid in pids:
            try:
                os.kill(pid, sig)
            except OSError:
                pass
        end = time.monotonic() + pause
        while pids and time.monotonic() < end and processes_of(marker):
            time.sleep(0.2)


def watch(parent, marker, root):
    """The watcher: once the test process is gone, however it ended, ends
    what its cluster left and removes its folder."""
    while os.getppid() == parent:
        time.sleep(0.5)
    end_processes_of(marker.encode())
    shutil.rmtree(root, ignore_errors=True)


class cluster:
    def __init__(self, root):
        self.root = root
        self.daemons = []  # (name, Popen), in start order
        self.jobs = []
        self.conf = os.path.join(root, "slurm.conf")
        self.env = {k: v for k, v in os.environ.items()
                    if not k.startswith(("SLURM_", "SBATCH_"))}
        self.env["SLURM_CONF"] = self.conf
        self.env["PATH"] = SBIN_PATH
        self.marker = f"SLURM_CONF={self.conf}"
        self.watcher = subprocess.Popen(
            [sys.executable, os.path.abspath(__file__), "--watch", str(os.getpid()),
             self.marker, root], stdin=subprocess.DEVNULL, start_new_session=True)

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def run(self, *args, **kw):
        return subprocess.run(list(args), env=self.env, capture_output=True, text=True,
                              timeout=max(5, min(60, time_left())), **kw)

    def start(self, name, args):
        log = open(self.path("log", name + ".out"), "wb")
        proc = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=log,
                                stderr=subprocess.STDOUT, env=self.env, cwd=self.root,
                                preexec_fn=die_with_parent)
        log.close()
        self.daemons.append((name, proc))
        return proc

    def wait_for(self, what, test, seconds):
        end = time.monotonic() + min(seconds, time_left())
        while time.monotonic() < end:
            for name, proc in self.daemons:
                if proc.poll() is not None:
                    raise RuntimeError(f"{name} ended with status {proc.returncode} "
                                       f"while waiting for {what}")
            if test():
                return
            time.sleep(0.3)
        raise RuntimeError(f"timed out waiting for {what}")

    def write_config(self):
        for d in ("munge", "state", "spool", "log", "work"):
            os.makedirs(self.path(d))
        # munged wants every folder above its socket searchable by all.
        os.chmod(self.root, 0o755)
        os.chmod(self.path("munge"), 0o755)
        # The node line as slurmd sees this machine (CPUs, sockets, cores,
        # memory), so that the node is neither drained nor refused.
        node = self.run(tool("slurmd"), "-C").stdout.splitlines()[0]
        node = re.sub(r"^NodeName=\S+", "NodeName=localhost NodeAddr=127.0.0.1", node)
        self.cpus = int(re.search(r"CPUs=(\d+)", node).group(1))
        with open(self.conf, "w") as f:
            f.write(f"""ClusterName=morveltest
SlurmctldHost=localhost(127.0.0.1)
SlurmctldPort={free_port()}
SlurmdPort={free_port()}
# Bind to the configured addresses (127.0.0.1), not to every interface.
CommunicationParameters=NoCtldInAddrAny,NoInAddrAny
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket={self.path("munge", "munge.socket")}
CredType=cred/munge
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
SchedulerType=sched/backfill
SchedulerParameters=sched_interval=2,bf_interval=1
MpiDefault=none
MailProg=/bin/true
ReturnToService=2
MinJobAge=3600
StateSaveLocation={self.path("state")}
SlurmdSpoolDir={self.path("spool")}
SlurmctldPidFile={self.path("slurmctld.pid")}
SlurmdPidFile={self.path("slurmd.pid")}
SlurmctldLogFile={self.path("log", "slurmctld.log")}
SlurmdLogFile={self.path("log", "slurmd.log")}
{node}
PartitionName=test Nodes=localhost Default=YES MaxTime=INFINITE State=UP
""")

    def boot(self):
        self.write_config()
        key = self.path("munge", "munge.key")
        self.run(tool("mungekey"), "--create", f"--keyfile={key}").check_returncode()
        socket_path = self.path("munge", "munge.socket")
        self.start("munged", [tool("munged"), "--foreground", f"--socket={socket_path}",
                              f"--key-file={key}",
                              f"--pid-file={self.path('munge', 'munged.pid')}",
                              f"--log-file={self.path('log', 'munged.log')}",
                              f"--seed-file={self.path('munge', 'munged.seed')}"])
        self.wait_for("munged's socket", lambda: os.path.exists(socket_path), 20)
        self.start("slurmctld", [tool("slurmctld"), "-D", "-f", self.conf])
        self.wait_for("slurmctld", lambda: "UP" in self.run(tool("scontrol"), "ping").stdout,
                      30)
        self.start("slurmd", [tool("slurmd"), "-D", "-f", self.conf, "-N", "localhost"])
        self.wait_for("the node to be idle", lambda: self.run(
            tool("sinfo"), "-h", "-N", "-o", "%T").stdout.strip() == "idle", 60)

    def listening_addresses(self):
        """Local addresses of the TCP sockets that the daemons listen on."""
        pids = {str(p.pid) for _, p in self.daemons}
        inodes = set()
        for pid in pids:
            fd_dir = f"/proc/{pid}/fd"
            for fd in os.listdir(fd_dir):
                target = os.readlink(os.path.join(fd_dir, fd))
                if target.startswith("socket:["):
                    inodes.add(target[8:-1])
        found = []
        for table in ("/proc/net/tcp", "/proc/net/tcp6"):
            with open(table) as f:
                for row in f.read().splitlines()[1:]:
                    cols = row.split()
                    if cols[3] == "0A" and cols[9] in inodes:  # LISTEN
                        found.append(cols[1])
        return found

    def submit(self, *args):
        r = self.run(SCRIPT, *args, cwd=self.path("work"))
        ids = [line.split("\t")[0] for line in r.stdout.splitlines()]
        if r.returncode != 0 or len(ids) != 2 or not all(i.isdigit() for i in ids):
            raise RuntimeError(f"morvel-slurm {args}: status {r.returncode}\n"
                               f"{r.stdout}{r.stderr}")
        self.jobs += ids
        return ids

    def jobs_pending(self):
        return self.run(tool("squeue"), "-h", "-o", "%i").stdout.strip() != ""

    def job_records(self, job):
        """Every record of a job, one per task of an array job, as a dict of
        its fields."""
        out = self.run(tool("scontrol"), "-o", "show", "job").stdout
        records = [dict(re.findall(r"(\w+)=(\S*)", line)) for line in out.splitlines()]
        return [r for r in records if job in (r.get("JobId"), r.get("ArrayJobId"))]

    def stop(self):
        if self.jobs and self.daemons and self.daemons[-1][1].poll() is None:
            try:
                self.run(tool("scancel"), *self.jobs)
                self.wait_for("the jobs to end", lambda: not self.jobs_pending(), 20)
            except Exception:  # stopping goes on whatever happened
                pass
            self.jobs = []
        while self.daemons:
            name, proc = self.daemons.pop()
            if proc.poll() is None:
                stop(proc, 15)
        end_processes_of(self.marker.encode())
        self.watcher.terminate()
        self.watcher.wait()

    def show_logs(self):
        for name in sorted(os.listdir(self.path("log"))):
            with open(self.path("log", name), errors="replace") as f:
                lines = f.read().splitlines()[-15:]
            print(f"--- {name} (last lines)\n" + "\n".join(lines))


def plain(*args):
    """The standard output of a plain run, which must succeed."""
    return run([BINARY, *args], check=True, timeout=120).stdout


def read(path):
    with open(path, "rb") as f:
        return f.read()


def check_success(c, genomes, distance_dir, scenario_dir, distance_ids, scenario_ids):
    check(read(os.path.join(distance_dir, "distances.tsv")) == plain("-d", "-f", genomes),
          "distances.tsv differs from the plain -d run")
    check(read(os.path.join(distance_dir, "matrix.phy")) ==
          plain("--phylip=mean", "-f", genomes),
          "matrix.phy differs from the plain --phylip=mean run")
    check(read(os.path.join(scenario_dir, "scenarios.txt")) == plain("-f", genomes),
          "scenarios.txt differs from the plain run")
    check(sorted(n for n in os.listdir(distance_dir) if n.startswith("part-")) ==
          [f"part-00{k}.txt" for k in range(1, 5)],
          f"the distance parts: {sorted(os.listdir(distance_dir))}")
    for job in distance_ids + scenario_ids:
        states = {r.get("JobState") for r in c.job_records(job)}
        check(states == {"COMPLETED"}, f"job {job} ended in {states}")
    # The options passed through to sbatch reached the jobs.
    record = c.job_records(scenario_ids[1])[0]
    check(record.get("JobName") == "scen-assemble" and record.get("TimeLimit") == "00:10:00",
          f"--job-name/--sbatch not applied: {record.get('JobName')} {record.get('TimeLimit')}")


def check_failure(c, failing_dir, ids):
    names = sorted(os.listdir(failing_dir))
    check(names == ["logs", "part-001.txt", "part-003.txt"],
          f"after a failed task the folder holds {names}")
    tasks = {r.get("ArrayTaskId"): r.get("JobState") for r in c.job_records(ids[0])}
    check(tasks == {"1": "COMPLETED", "2": "FAILED", "3": "COMPLETED"},
          f"task states {tasks}")
    assemble = c.job_records(ids[1])[0]
    check((assemble.get("JobState"), assemble.get("Reason")) ==
          ("CANCELLED", "DependencyNeverSatisfied"),
          f"assembling job: {assemble.get('JobState')} {assemble.get('Reason')}")
    log = read(os.path.join(failing_dir, "logs", "task-2.log")).decode()
    check(f"morvel-slurm: shard 2/3 failed; {failing_dir}/part-002.txt was not written" in log,
          f"task 2 log: {log!r}")


def main():
    for name, package in NEEDED:
        if tool(name) is None:
            skip(package, f"{name} is missing")
    if os.geteuid() != 0:
        skip("slurm-wlm", "the test cluster's daemons run as root: run the test as root")

    root = tempfile.mkdtemp(prefix="morvel-slurm-")
    c = cluster(root)
    stopped = []

    def stop_all():
        if not stopped:
            stopped.append(True)
            c.stop()

    atexit.register(stop_all)
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(sig, lambda s, _f: sys.exit(128 + s))
    ok = False
    try:
        c.boot()
        listening = c.listening_addresses()
        check(len(listening) >= 2 and all(a.startswith("0100007F:") for a in listening),
              f"the daemons listen on {listening}, not only on 127.0.0.1")

        genomes = c.path("work", "genomes.txt")
        write_related_genomes(genomes, 240, 16, 9)
        wrapper = c.path("work", "failing-morvel")
        with open(wrapper, "w") as f:
            f.write('#!/bin/sh\ncase " $* " in *" 2/3 "*)\n'
                    '  echo "a partial line"; echo "refusing shard 2 on purpose" >&2; exit 1;;\n'
                    f'esac\nexec "{BINARY}" "$@"\n')
        os.chmod(wrapper, 0o755)
        out = c.path("out")
        distance_dir, scenario_dir, failing_dir = (os.path.join(out, d) for d in
                                                   ("distance", "scenarios", "failing"))
        threads = ["--threads", "2"] if c.cpus >= 2 else []
        distance_ids = c.submit("--distance", "--phylip=mean", "--morvel", BINARY,
                                genomes, "4", distance_dir)
        scenario_ids = c.submit(*threads, "--morvel", BINARY, "--job-name", "scen",
                                "--sbatch", "--time=10", genomes, "3", scenario_dir)
        failing_ids = c.submit("--distance", "--morvel", wrapper, genomes, "3", failing_dir)
        c.wait_for("every job to end", lambda: not c.jobs_pending(), 240)

        check_success(c, genomes, distance_dir, scenario_dir, distance_ids, scenario_ids)
        check_failure(c, failing_dir, failing_ids)
        ok = True
    except (RuntimeError, subprocess.SubprocessError, OSError) as e:
        fail(f"cluster: {e}")
    finally:
        if not ok or failures or os.environ.get("MORVEL_SLURM_LOGS"):
            c.show_logs()
        stop_all()
        shutil.rmtree(root, ignore_errors=True)
    return finish("test_slurm")


if __name__ == "__main__":
    if sys.argv[1] == "--watch":
        watch(int(sys.argv[2]), sys.argv[3], sys.argv[4])
    else:
        sys.exit(main())
