"""A long matrix computation leaves the GIL to other Python threads and
answers Ctrl-C (KeyboardInterrupt) within about a second, on one computing
thread and on several."""
import os
import random
import signal
import subprocess
import sys
import textwrap
import threading
import time

import pytest

import morvel
from conftest import random_genomes, write_genomes


def long_input(path, count, genes=1000):
    """Random orders of 1000 genes: some 50 microseconds a pair here."""
    return write_genomes(path, random_genomes(random.Random(5), count, genes))


def test_other_threads_run_during_a_matrix(tmp_path):
    genomes = morvel.read(long_input(tmp_path / "long.txt", 150))
    morvel.matrix(genomes[:2])  # NumPy imported, outside the measurement
    counted = [0]
    running = threading.Event()
    done = threading.Event()

    def count():
        running.set()
        while not done.is_set():
            counted[0] += 1

    counter = threading.Thread(target=count)
    counter.start()
    running.wait()
    try:
        before = counted[0]
        start = time.monotonic()
        matrix = morvel.matrix(genomes)
        seconds = time.monotonic() - start
        during = counted[0] - before
    finally:
        done.set()
        counter.join()
    assert matrix.shape == (150, 150)
    # Were the GIL held through the computation, the counter would stand still
    # but for the loop's brief polls; free, it counts millions a second.
    assert seconds > 0.2, "the computation is too short to show anything"
    assert during > 100_000 * seconds, f"{during} counts in {seconds:.2f} s"


SCRIPT = textwrap.dedent("""
    import sys, time
    import morvel
    genomes = morvel.read(sys.argv[1])
    threads = int(sys.argv[2])
    print("computing", flush=True)
    start = time.monotonic()
    try:
        morvel.matrix(genomes, threads=threads)
        print("finished", flush=True)
    except KeyboardInterrupt:
        print("interrupted after %.3f" % (time.monotonic() - start), flush=True)
    # The interpreter and the module go on.
    print("then", morvel.matrix(genomes[:3], threads=threads).shape, flush=True)
""")


@pytest.mark.parametrize("threads", [1, 2])
def test_ctrl_c_stops_a_matrix_within_a_second(tmp_path, threads):
    # 700 genomes: about 490,000 pairs, some twenty seconds uninterrupted.
    path = long_input(tmp_path / "long.txt", 700)
    script = tmp_path / "interrupt.py"
    script.write_text(SCRIPT)
    p = subprocess.Popen([sys.executable, str(script), path, str(threads)],
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                         env=dict(os.environ))
    try:
        assert p.stdout.readline() == "computing\n"
        time.sleep(0.5)
        sent = time.monotonic()
        p.send_signal(signal.SIGINT)
        line = p.stdout.readline()
        answered = time.monotonic() - sent
        rest, err = p.communicate(timeout=60)
    finally:
        p.kill()
    assert line.startswith("interrupted after "), (line, err)
    assert answered < 1.2, f"stopped {answered:.2f} s after the signal"
    assert rest == "then (3, 3)\n"
    assert (p.returncode, err) == (0, "")
