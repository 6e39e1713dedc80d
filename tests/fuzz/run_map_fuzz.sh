#!/bin/bash
# Fuzzes the map reader for a bounded time with libFuzzer (Debian's clang),
# seeded with the generated maps and the fixtures, uncompressed.
#   tests/fuzz/run_map_fuzz.sh [seconds]     (default 120)
# The engine is built with the sanitizers into build-fuzz/.  Findings land in
# build-fuzz/findings; each crash there is a bug to fix and to keep as a
# fixture under tests/fixtures/maps.
# FUZZ_PARTIAL=1 works as in tests/fuzz/fuzzengine.sh.
set -e
cd "$(dirname "$0")/../.."
secs=${1:-120}
out=build-fuzz
. tests/fuzz/fuzzengine.sh
clang++ $flags -fsanitize=fuzzer tests/fuzz/fuzz_map.cc $fuzzobjs -o $out/fuzz_map $fuzzlink $fuzzlibs
for f in tests/fixtures/maps/*.ogz packages/base/*.ogz; do
    zcat "$f" > $out/corpus/seed_$(basename "$f" .ogz) 2>/dev/null || true
done
runfuzzer $out/fuzz_map
