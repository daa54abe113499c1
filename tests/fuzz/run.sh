#!/usr/bin/env bash
# Builds the libFuzzer target with clang and runs it for SECONDS seconds (60 by
# default). Usage: tests/fuzz/run.sh [SECONDS] [extra libFuzzer flags...]
#
# The seeds are the committed inputs of tests/fuzz/corpus, the examples and the
# gene-order fixtures of the end-to-end tests; what the fuzzer finds on top
# goes to BUILD_DIR/corpus, which is kept between runs. A crashing input is
# written to BUILD_DIR/artifacts/ and the script exits non-zero.
# BUILD_DIR defaults to build-fuzz.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds="${1:-60}"
shift || true
build="${BUILD_DIR:-build-fuzz}"

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DMORVEL_FUZZ=ON -DMORVEL_TESTS=OFF \
  -DMORVEL_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target morvel_fuzz -j2

# Seeds from the examples and the fixtures, gathered fresh on every run so that
# new fixtures are picked up. Only small text files make useful seeds.
seeds="$build/seeds"
rm -rf "$seeds"
mkdir -p "$seeds" "$build/corpus" "$build/artifacts"
find examples tests/cli tests/e2e tests/data -type f \( -name '*.txt' -o -name '*.fa' -o -name '*.fasta' -o -name '*.gb' -o -name '*.gff3' \) \
  -size -64k 2>/dev/null | while read -r f; do
  cp "$f" "$seeds/$(echo "$f" | tr '/' '_')"
done

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
exec "$build/tests/fuzz/morvel_fuzz" \
  -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=4096 \
  -print_final_stats=1 -dict=tests/fuzz/morvel.dict \
  -artifact_prefix="$build/artifacts/" "$@" \
  "$build/corpus" tests/fuzz/corpus "$seeds"
