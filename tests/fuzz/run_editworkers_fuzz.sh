#!/bin/bash
# Fuzzes the edit workers with other players' edits for a bounded time with
# libFuzzer (Debian's clang): runs of records of an operation, a selection
# and two arguments on a small generated world, seeded with the cases kept in
# tests/fuzz/cases/fuzz_editworkers (edits at the world's edges).
#   tests/fuzz/run_editworkers_fuzz.sh [seconds]     (default 120)
# The engine is built with the sanitizers into build-fuzzedit/.  Findings land
# in build-fuzzedit/findings; each one is a bug to fix and to keep as a case.
# FUZZ_PARTIAL=1 and FUZZ_JOBS work as in tests/fuzz/fuzzengine.sh.
set -e
cd "$(dirname "$0")/../.."
secs=${1:-120}
out=build-fuzzedit
cases=tests/fuzz/cases/fuzz_editworkers
. tests/fuzz/fuzzengine.sh
clang++ $flags -fsanitize=fuzzer tests/fuzz/fuzz_editworkers.cc $fuzzobjs -o $out/fuzz_editworkers $fuzzlink $fuzzlibs
for f in $cases/*; do [ -f "$f" ] && cp "$f" $out/corpus/; done
# every kept case must pass as it is before the fuzzing starts
for f in $cases/*; do [ -f "$f" ] && { $out/fuzz_editworkers "$f" >/dev/null 2>&1 || { echo "kept case fails: $f"; exit 1; }; }; done
runfuzzer $out/fuzz_editworkers "" -max_len=2048 -timeout=5
