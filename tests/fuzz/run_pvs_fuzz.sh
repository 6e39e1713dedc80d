#!/bin/bash
# Fuzzes the PVS section of a map file for a bounded time with libFuzzer
# (Debian's clang): the rest of the stream is fixed, the kept cases in
# tests/fuzz/cases/fuzz_pvssection (the sections of the bundled map and the
# lit fixture, and every finding since) run first.
#   tests/fuzz/run_pvs_fuzz.sh [seconds] [seeds]     (default 60)
# seeds: writes the kept cases of the maps again first.
# The engine is built with the sanitizers into build-fuzz/.
set -e
cd "$(dirname "$0")/../.."
secs=${1:-60}
out=build-fuzz
. tests/fuzz/fuzzengine.sh
target=fuzz_pvssection
cases=tests/fuzz/cases/$target
if [ "${2:-}" = seeds ]; then
    clang++ ${flags/fuzzer-no-link,/} -DPVSSEEDS tests/fuzz/$target.cc $fuzzobjs -o $out/${target}_seeds \
        $fuzzlink $fuzzlibs -fsanitize=fuzzer-no-link
    mkdir -p $cases
    # the texture slots of the map settings stay to the end: no leak check
    ASAN_OPTIONS=detect_leaks=0 $out/${target}_seeds $cases packages/base/metl4.ogz tests/fixtures/maps/lit.ogz
fi
clang++ $flags -fsanitize=fuzzer tests/fuzz/$target.cc $fuzzobjs -o $out/$target $fuzzlink $fuzzlibs
. tests/fuzz/fuzztarget.sh
runtarget $target "$secs" -close_fd_mask=1 -max_len=65536 -rss_limit_mb=2048 -timeout=10
