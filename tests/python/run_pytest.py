"""Runs one test file of the Python module under pytest; exits 77 (skipped)
when pytest or NumPy is missing (the matrices are compared as arrays).

Usage: run_pytest.py TEST_FILE   (with the module on PYTHONPATH)
"""
import importlib.util
import sys

for module, package in [("pytest", "python3-pytest"), ("numpy", "python3-numpy")]:
    if importlib.util.find_spec(module) is None:
        print(f"SKIP: needs the Debian package {package}")
        sys.exit(77)

import pytest  # noqa: E402

sys.exit(pytest.main(["-q", "-p", "no:cacheprovider", sys.argv[1]]))
