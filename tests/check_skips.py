#!/usr/bin/env python3
"""Fails when CTest skipped a test that is not allowed to skip.

CTest counts a skipped test (exit status 77, or GoogleTest's GTEST_SKIP) as
no failure, so a machine that lacks a package would pass while testing less.
This reads the results CTest wrote with --output-junit, lists every skipped
test with its reason, and ends with status 1 when one of them is not named
by --allow.

usage: check_skips.py RESULTS_XML [--allow TEST]... [--allow-all]
"""
import argparse
import sys
import xml.etree.ElementTree as ET


def skip_reason(case):
    """The test's own SKIP: line when it printed one, else CTest's note."""
    out = case.findtext("system-out") or ""
    for line in out.splitlines():
        if line.startswith("SKIP") or "[  SKIPPED ]" in line:
            return line.strip()
    node = case.find("skipped")
    return node.get("message", "skipped") if node is not None else case.get("status", "")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("results")
    ap.add_argument("--allow", action="append", default=[], metavar="TEST",
                    help="a test that may skip in this run")
    ap.add_argument("--allow-all", action="store_true",
                    help="list the skips without failing (a user who cannot install packages)")
    args = ap.parse_args()
    cases = ET.parse(args.results).getroot().iter("testcase")
    skipped = [(c.get("name"), skip_reason(c)) for c in cases
               if c.find("skipped") is not None or c.get("status") in ("notrun", "disabled")]
    refused = [(name, why) for name, why in skipped
               if not args.allow_all and name not in args.allow]
    for name, why in skipped:
        mark = "NOT ALLOWED" if (name, why) in refused else "allowed"
        print(f"skipped ({mark}): {name}: {why}")
    if refused:
        print(f"{len(refused)} test(s) skipped that must run; install what they name "
              f"(.ci/install-deps does so as root)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
