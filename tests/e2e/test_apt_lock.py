#!/usr/bin/env python3
"""The installation of missing Debian packages (.ci/apt-install, which
.ci/install-deps runs as root) while another apt run holds the dpkg lock, as
on a fresh machine that updates itself: it waits for the lock, saying so,
instead of failing at once.

apt-get is played by a small stand-in on the PATH that behaves as apt does
with the lock: it fails with status 100 while the lock is held, unless given
DPkg::Lock::Timeout, and then waits up to that many seconds. The lock is a
file of the test's own, held with fcntl as dpkg holds its lock.

Usage: test_apt_lock.py BINARY PROJECT_ROOT   (exit status 0 = pass)
"""
import fcntl
import os
import subprocess
import sys
import tempfile
import threading
import time

from e2e_support import check, finish

root = sys.argv[2]
APT_INSTALL = os.path.join(root, ".ci", "apt-install")

FAKE_APT_GET = r'''#!/usr/bin/env python3
import fcntl, os, sys, time
args = sys.argv[1:]
with open(os.environ["FAKE_APT_LOG"], "a") as log:
    log.write(" ".join(args) + "\n")
wait = 0
for k, a in enumerate(args):
    if a == "-o" and args[k + 1].startswith("DPkg::Lock::Timeout="):
        wait = int(args[k + 1].split("=", 1)[1])
deadline = time.monotonic() + wait
with open(os.environ["MORVEL_DPKG_LOCK"], "a") as f:
    while True:
        try:
            fcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
            sys.exit(0)
        except OSError:
            if time.monotonic() >= deadline:
                print("E: Could not get lock", file=sys.stderr)
                sys.exit(100)
            time.sleep(0.1)
'''


def run_install(tmp, hold_seconds):
    """Runs apt-install with the lock held for `hold_seconds` (0: free)."""
    lock = os.path.join(tmp, "lock-frontend")
    log = os.path.join(tmp, "apt.log")
    open(lock, "a").close()
    if os.path.exists(log):
        os.remove(log)
    ready = threading.Event()

    def holder():
        # A child process holds the lock: fcntl locks are per process.
        p = subprocess.Popen([sys.executable, "-c", "import fcntl, sys, time\n"
                              "f = open(sys.argv[1], 'a'); fcntl.lockf(f, fcntl.LOCK_EX)\n"
                              "print('held', flush=True); time.sleep(float(sys.argv[2]))",
                              lock, str(hold_seconds)], stdout=subprocess.PIPE)
        p.stdout.readline()
        ready.set()
        p.wait()

    if hold_seconds > 0:
        threading.Thread(target=holder, daemon=True).start()
        ready.wait(30)
    env = dict(os.environ, PATH=tmp + os.pathsep + os.environ["PATH"], FAKE_APT_LOG=log,
               MORVEL_DPKG_LOCK=lock, MORVEL_APT_LOCK_WAIT="30")
    p = subprocess.run(["bash", APT_INSTALL, "tabix", "gzip"], env=env, capture_output=True,
                       text=True, timeout=120)
    with open(log) as f:
        calls = f.read().splitlines() if os.path.exists(log) else []
    return p, calls


with tempfile.TemporaryDirectory(prefix="morvel_apt_") as tmp:
    fake = os.path.join(tmp, "apt-get")
    with open(fake, "w") as f:
        f.write(FAKE_APT_GET)
    os.chmod(fake, 0o755)
    check(os.path.exists(APT_INSTALL), f"{APT_INSTALL} is missing")
    for hold in (0, 2):
        started = time.monotonic()
        p, calls = run_install(tmp, hold)
        what = f"lock held for {hold} s"
        check(p.returncode == 0, f"{what}: status {p.returncode}: {p.stderr[-300:]}")
        waited = "another apt run holds the dpkg lock" in p.stderr
        check(waited == (hold > 0), f"{what}: standard error {p.stderr!r}")
        check(calls == ["-o DPkg::Lock::Timeout=30 update",
                        "-o DPkg::Lock::Timeout=30 install -y --no-install-recommends tabix gzip"],
              f"{what}: apt-get was run as {calls}")
        if hold > 0:
            check(time.monotonic() - started >= hold - 0.5, f"{what}: did not wait for the lock")

sys.exit(finish("test_apt_lock"))
