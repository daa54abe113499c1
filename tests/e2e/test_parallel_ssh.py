#!/usr/bin/env python3
"""The README's GNU parallel recipe across machines, with this machine as the
remote one: an sshd made for the test (its own host key, a client key made
for the test, listening on a free port of 127.0.0.1 only) and
`parallel --sshlogin` with an ssh command that uses that port and key.

- the shards run through ssh, kept in order with -k, give the plain -d run
  byte for byte; the job log shows that they ran on the ssh host;
- shards shared between the local machine (":") and the ssh host, each
  written to its own part file on the (shared) file system, then assembled
  with --merge, give the plain run as well, and its --phylip=mean matrix;
- the default mode through ssh gives the plain default-mode output.
sshd is stopped by its PID at the end, on failure too, and gets SIGTERM from
the kernel should the test itself be killed.

usage: test_parallel_ssh.py BINARY PROJECT_ROOT
"""
import functools
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

import e2e_support
from e2e_support import (check, die_with_parent, fail, failures, finish, free_port, skip, stop,
                         tool, write_related_genomes)

BINARY = os.path.abspath(sys.argv[1])
# sshd insists on this folder (its privilege separation folder, fixed when
# it was built); the system's own sshd service would make it too.
PRIVSEP = "/run/sshd"


run = functools.partial(e2e_support.run, timeout=180)


def start_sshd(tmp, port):
    """Starts sshd in the foreground; returns its process once it answers."""
    for name in ("host_key", "client_key"):
        run([tool("ssh-keygen"), "-q", "-t", "ed25519", "-N", "", "-f",
             os.path.join(tmp, name)], check=True)
    shutil.copy(os.path.join(tmp, "client_key.pub"), os.path.join(tmp, "authorized_keys"))
    config = os.path.join(tmp, "sshd_config")
    with open(config, "w") as f:
        f.write(f"""ListenAddress 127.0.0.1
HostKey {tmp}/host_key
AuthorizedKeysFile {tmp}/authorized_keys
PidFile {tmp}/sshd.pid
StrictModes no
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
UsePAM no
LogLevel ERROR
""")
    log = open(os.path.join(tmp, "sshd.log"), "wb")
    sshd = subprocess.Popen([tool("sshd"), "-D", "-e", "-f", config, "-p", str(port)],
                            stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                            preexec_fn=die_with_parent)
    log.close()
    end = time.monotonic() + 30
    while time.monotonic() < end and sshd.poll() is None:
        with socket.socket() as s:
            if s.connect_ex(("127.0.0.1", port)) == 0:
                return sshd
        time.sleep(0.2)
    raise RuntimeError(f"sshd did not start (status {sshd.poll()})")


def main():
    for name, package in (("sshd", "openssh-server"), ("ssh", "openssh-client"),
                          ("ssh-keygen", "openssh-client"), ("parallel", "parallel")):
        if tool(name) is None:
            skip(package, f"{name} is missing")
    if os.geteuid() != 0:
        skip("openssh-server", "sshd runs as root here: run the test as root")

    # A test stopped by a signal still stops sshd and cleans up.
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(sig, lambda s, _f: sys.exit(128 + s))
    made_privsep = not os.path.isdir(PRIVSEP)
    if made_privsep:
        os.makedirs(PRIVSEP, 0o755)
    try:
        test_through_sshd()
    finally:
        if made_privsep:
            os.rmdir(PRIVSEP)
    return finish("test_parallel_ssh")


def test_through_sshd():
    sshd = None
    with tempfile.TemporaryDirectory() as tmp:
        try:
            port = free_port()
            sshd = start_sshd(tmp, port)
            ssh = (f"{tool('ssh')} -p {port} -i {tmp}/client_key -o BatchMode=yes "
                   "-o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null "
                   "-o LogLevel=ERROR")
            genomes = os.path.join(tmp, "genomes.txt")
            write_related_genomes(genomes, 60, 14, 21)
            plain_d = run([BINARY, "-d", "-f", genomes]).stdout
            plain_s = run([BINARY, "-f", genomes]).stdout
            parallel = [tool("parallel"), "--will-cite", "--ssh", ssh]

            # The README's recipe, every shard through ssh.
            joblog = os.path.join(tmp, "joblog")
            r = run(parallel + ["-k", "--joblog", joblog, "--sshlogin", "2/127.0.0.1",
                                BINARY, "-d", "--threads", "1", "--shard", "{}/5", "-f",
                                genomes, ":::", "1", "2", "3", "4", "5"])
            check((r.returncode, r.stdout) == (0, plain_d),
                  f"shards through ssh: status {r.returncode}, {r.stderr!r}")
            with open(joblog) as f:
                hosts = [line.split("\t")[1] for line in f.read().splitlines()[1:]]
            check(hosts == ["127.0.0.1"] * 5, f"the jobs ran on {hosts}")

            # Local and ssh host together, each shard into its own part file.
            r = run(parallel + ["--sshlogin", "1/:,2/127.0.0.1",
                                f"{BINARY} -d --shard {{}}/7 -f {genomes} > "
                                f"{tmp}/part-{{}}.txt", ":::"] + [str(k) for k in range(1, 8)])
            check(r.returncode == 0, f"parts through ssh: status {r.returncode}, {r.stderr!r}")
            merge = [a for k in range(1, 8) for a in ("--merge", f"{tmp}/part-{k}.txt")]
            r = run([BINARY, "-f", genomes] + merge)
            check((r.returncode, r.stdout) == (0, plain_d), f"--merge of the parts: {r.stderr!r}")
            r = run([BINARY, "-f", genomes, "--phylip=mean"] + merge)
            check(r.returncode == 0 and
                  r.stdout == run([BINARY, "-f", genomes, "--phylip=mean"]).stdout,
                  f"--phylip=mean from the parts: {r.stderr!r}")

            # The default mode: its blocks come back through ssh unchanged.
            r = run(parallel + ["-k", "--sshlogin", "2/127.0.0.1", BINARY, "--shard", "{}/3",
                                "-f", genomes, ":::", "1", "2", "3"])
            check((r.returncode, r.stdout) == (0, plain_s),
                  f"default mode through ssh: status {r.returncode}, {r.stderr!r}")
        except (RuntimeError, subprocess.SubprocessError, OSError) as e:
            fail(str(e))
        finally:
            if sshd is not None:
                stop(sshd, 10)
            if failures:
                with open(os.path.join(tmp, "sshd.log"), errors="replace") as f:
                    print("--- sshd log\n" + f.read()[-3000:])


if __name__ == "__main__":
    sys.exit(main())
