"""Runs one test file of the Python module under pytest; exits 77 (skipped)
when pytest or NumPy is missing (the matrices are compared as arrays), or
when a test of the file skipped (it needs a package that is missing) and
none failed.

Usage: run_pytest.py TEST_FILE   (with the module on PYTHONPATH)
"""
import importlib.util
import sys

for module, package in [("pytest", "python3-pytest"), ("numpy", "python3-numpy")]:
    if importlib.util.find_spec(module) is None:
        print(f"SKIP: needs the Debian package {package}")
        sys.exit(77)

import pytest  # noqa: E402


class outcomes:
    """Which tests ran and why the others skipped: pytest ends a run whose
    every test skipped with status 0, which CTest would count as passed."""

    def __init__(self):
        self.ran = 0
        self.skip_reasons = []

    def pytest_runtest_logreport(self, report):
        if report.skipped:
            reason = report.longrepr[2] if isinstance(report.longrepr, tuple) else "skipped"
            prefix = "Skipped: "
            self.skip_reasons.append(reason[len(prefix):] if reason.startswith(prefix) else reason)
        elif report.when == "call":
            self.ran += 1


seen = outcomes()
status = pytest.main(["-q", "-p", "no:cacheprovider", sys.argv[1]], plugins=[seen])
# A test that skipped itself makes the file a skip for CTest, also when the
# others ran: CI treats every skip as a failure, and must see this one.
if status == 0 and seen.skip_reasons:
    print(f"SKIP: {'; '.join(sorted(set(seen.skip_reasons)))} ({seen.ran} test(s) ran)")
    sys.exit(77)
sys.exit(status)
