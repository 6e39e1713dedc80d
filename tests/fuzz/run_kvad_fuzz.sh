#!/bin/bash
# Fuzzes the predecessor-map importer for a bounded time with libFuzzer
# (Debian's clang), seeded with the maps in tests/fuzz/cases/fuzz_kvad,
# uncompressed.
#   tests/fuzz/run_kvad_fuzz.sh [seconds]     (default 120)
# The engine is built with the sanitizers into build-fuzzkvad/.  Findings land
# in build-fuzzkvad/findings; each crash there is a bug to fix and to keep as a
# case in tests/world/test_importkvad.cpp.
# KVAD_SEEDS=1 first rewrites the seed maps with tests/fixtures/kvad/kgzwriter.h.
# FUZZ_PARTIAL=1 works as in tests/fuzz/fuzzengine.sh.
set -e
cd "$(dirname "$0")/../.."
secs=${1:-120}
out=build-fuzzkvad
cases=tests/fuzz/cases/fuzz_kvad
. tests/fuzz/fuzzengine.sh
mkdir -p $cases
if [ "$KVAD_SEEDS" = 1 ] || [ -z "$(ls $cases)" ]; then
    clang++ -std=c++17 -DKVADSEEDS -I. tests/fuzz/fuzz_kvad.cc -o $out/kvadseeds -lz
    $out/kvadseeds $cases
fi
clang++ $flags -fsanitize=fuzzer tests/fuzz/fuzz_kvad.cc $fuzzobjs -o $out/fuzz_kvad $fuzzlink $fuzzlibs
for f in $cases/*.kgz; do
    zcat "$f" > $out/corpus/seed_$(basename "$f" .kgz) 2>/dev/null || true
done
runfuzzer $out/fuzz_kvad
