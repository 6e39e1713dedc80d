#!/bin/bash
# Fuzzes the md3 and the obj readers for a bounded time each with libFuzzer
# (Debian's clang), seeded with the generator's models (packages/models/*/
# *.md3 and *.obj) and the cases kept in tests/fuzz/cases/fuzz_md3 and
# tests/fuzz/cases/fuzz_obj.
#   tests/fuzz/run_md3obj_fuzz.sh [seconds]     (default 120, for each reader)
# The engine is built with the sanitizers into build-fuzzmd3obj/.  Findings
# land in build-fuzzmd3obj/findings; each one is a bug to fix and to keep as a
# case.  FUZZ_PARTIAL=1 works as in tests/fuzz/fuzzengine.sh.
set -e
cd "$(dirname "$0")/../.."
secs=${1:-120}
out=build-fuzzmd3obj
. tests/fuzz/fuzzengine.sh
for reader in md3 obj; do
    cases=tests/fuzz/cases/fuzz_$reader
    corpus=$out/corpus_$reader
    mkdir -p $cases $corpus
    clang++ $flags -fsanitize=fuzzer tests/fuzz/fuzz_$reader.cc $fuzzobjs -o $out/fuzz_$reader $fuzzlink $fuzzlibs
    for f in packages/models/*/*.$reader; do
        cp "$f" $corpus/seed_$(basename "$(dirname "$f")")_$(basename "$f")
    done
    for f in $cases/*; do [ -f "$f" ] && cp "$f" $corpus/; done
    echo "$reader:"
    runfuzzer $out/fuzz_$reader $corpus -max_len=262144
done
