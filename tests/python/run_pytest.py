"""Runs one test file of the Python module under pytest; exits 77 (skipped)
when pytest is missing.

Usage: run_pytest.py TEST_FILE   (with the module on PYTHONPATH)
"""
import sys

try:
    import pytest
except ImportError:
    print("SKIP: needs the Debian package python3-pytest")
    sys.exit(77)

sys.exit(pytest.main(["-q", "-p", "no:cacheprovider", sys.argv[1]]))
