#!/usr/bin/env bash
# Builds the tool and runs every test (unit and end-to-end) under CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash .ci/install-deps
cmake -S . -B build -DMORVEL_WERROR=ON
cmake --build build -j"$(nproc)"
cmake --build build -j"$(nproc)" --target morvel_tests
status=0
ctest --test-dir build --output-on-failure -j"$(nproc)" \
  --output-junit "$PWD/build/ctest-results.xml" || status=$?
# Every test must run. As root every package a test needs is installed
# above, so no skip is allowed; another user cannot install them, and sees
# the skips listed with what each needs.
allow=()
[ "$(id -u)" -eq 0 ] || allow=(--allow-all)
python3 tests/check_skips.py build/ctest-results.xml "${allow[@]}" || status=1
exit "$status"
