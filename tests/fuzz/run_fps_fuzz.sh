#!/bin/bash
# Fuzzes the shooter server's message dispatcher, the shooter client's
# reader, then the server's demo playback, each for a bounded time with
# libFuzzer (Debian's clang), starting from the kept cases in
# tests/fuzz/cases/<target>, which must each pass first.
#   tests/fuzz/run_fps_fuzz.sh [seconds]     (default 120)
# The engine is built with the sanitizers into build-fuzz/. Each target logs
# to build-fuzz/<target>.log and its findings land in
# build-fuzz/findings/<target>/; each one is a bug to fix and to keep as a case.
# FUZZ_PARTIAL=1 works as in tests/fuzz/fuzzengine.sh.
set -e
cd "$(dirname "$0")/../.."
secs=${1:-120}
out=build-fuzz
. tests/fuzz/fuzzengine.sh
for target in fuzz_fpsserver fuzz_fpsclient fuzz_demo; do
    clang++ $flags -fsanitize=fuzzer tests/fuzz/$target.cc $fuzzobjs -o $out/$target $fuzzlink $fuzzlibs
    cases=tests/fuzz/cases/$target
    corpus=$out/corpus_$target
    mkdir -p $corpus
    if ls $cases/* >/dev/null 2>&1; then
        # by absolute paths, as a target may leave the working directory
        $out/$target -close_fd_mask=1 $(pwd)/$cases/* > $out/$target.cases.log 2>&1 || { echo "kept case fails: see $out/$target.cases.log"; exit 1; }
        cp $cases/* $corpus/
    fi
    runfuzzer $out/$target $corpus -max_len=8192
done
