#!/usr/bin/env python3
"""A gzip file of many members, as bgzip writes it (a member per 64 KiB of
text) or as `cat a.gz b.gz` makes it: every member is read, wherever one
begins, in every format. A GFF3 file of sixty records and about a thousand
members, bgzipped, must give what its plain form gives; so must the same
file after an empty member that makes one member start at the last byte of
the reader's block.

Usage: test_gzip_members.py BINARY PROJECT_ROOT   (exit status 0 = pass)
"""
import os
import sys
import tempfile

from e2e_support import check, finish, gff3_in_many_members, runner, skip

binary, root = sys.argv[1], sys.argv[2]
run = runner(binary, text=True, errors="replace")

with tempfile.TemporaryDirectory(prefix="morvel_members_") as tmp:
    made = gff3_in_many_members(root, tmp)
    if made is None:
        skip("tabix", "bgzip writes the file of many members")
    plain, packed, shifted, names = made
    want = run("-d", "-f", plain, "--circular=cox1")
    check(want.returncode == 0, f"the plain file: {want.stderr[:300]}")
    check(want.stdout.count("\n") == len(names) * (len(names) - 1),
          f"the plain file: {want.stdout.count(chr(10))} pair lines")
    for path in (packed, shifted):
        got = run("-d", "-f", path, "--circular=cox1")
        what = os.path.basename(path)
        check(got.returncode == 0 and got.stderr == want.stderr,
              f"{what}: status {got.returncode}, {got.stderr[:300]!r}")
        check(got.stdout == want.stdout,
              f"{what}: {got.stdout.count(chr(10))} pair lines, want {want.stdout.count(chr(10))}")

sys.exit(finish("test_gzip_members"))
