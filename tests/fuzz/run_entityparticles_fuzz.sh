#!/bin/bash
# Fuzzes the particle map entities for a bounded time with libFuzzer (Debian's
# clang): runs of type-5 entities with random attributes, seeded with one
# record of every effect and the cases kept in
# tests/fuzz/cases/fuzz_entityparticles.
#   tests/fuzz/run_entityparticles_fuzz.sh [seconds]     (default 120)
# The engine is built with the sanitizers into build-fuzzparticles/.
# Findings land in build-fuzzparticles/findings; each one is a bug to fix and
# to keep as a case.  FUZZ_PARTIAL=1 works as in tests/fuzz/fuzzengine.sh.
set -e
cd "$(dirname "$0")/../.."
secs=${1:-120}
out=build-fuzzparticles
cases=tests/fuzz/cases/fuzz_entityparticles
. tests/fuzz/fuzzengine.sh
mkdir -p $cases
clang++ $flags -fsanitize=fuzzer tests/fuzz/fuzz_entityparticles.cc $fuzzobjs -o $out/fuzz_entityparticles $fuzzlink $fuzzlibs
for f in $cases/*; do [ -f "$f" ] && cp "$f" $out/corpus/; done
# every kept case must pass as it is before the fuzzing starts
for f in $cases/*; do [ -f "$f" ] && { $out/fuzz_entityparticles "$f" >/dev/null 2>&1 || { echo "kept case fails: $f"; exit 1; }; }; done
runfuzzer $out/fuzz_entityparticles "" -max_len=4096
