#!/bin/bash
# Fuzzes the md2 reader for a bounded time with libFuzzer (Debian's clang),
# seeded with the generator's models (packages/models/*/tris.md2) and the
# cases kept in tests/fuzz/cases/fuzz_md2.
#   tests/fuzz/run_md2_fuzz.sh [seconds]     (default 120)
# The engine is built with the sanitizers into build-fuzzmd2/.  Findings land
# in build-fuzzmd2/findings; each one is a bug to fix and to keep as a case.
# FUZZ_PARTIAL=1 works as in tests/fuzz/fuzzengine.sh.
set -e
cd "$(dirname "$0")/../.."
secs=${1:-120}
out=build-fuzzmd2
cases=tests/fuzz/cases/fuzz_md2
. tests/fuzz/fuzzengine.sh
mkdir -p $cases
clang++ $flags -fsanitize=fuzzer tests/fuzz/fuzz_md2.cc $fuzzobjs -o $out/fuzz_md2 $fuzzlink $fuzzlibs
for f in packages/models/*/tris.md2; do
    cp "$f" $out/corpus/seed_$(basename "$(dirname "$f")")
done
for f in $cases/*; do [ -f "$f" ] && cp "$f" $out/corpus/; done
runfuzzer $out/fuzz_md2 "" -max_len=262144
