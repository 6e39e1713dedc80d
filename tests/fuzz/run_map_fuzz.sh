#!/bin/bash
# Fuzzes map files for a bounded time with libFuzzer (Debian's clang), seeded
# with the generated maps and the fixtures, uncompressed.
#   tests/fuzz/run_map_fuzz.sh [seconds] [read|load]     (default 120 read)
# read: the map reader alone.  load: a whole load, so every stream the reader
# takes goes on through the world reset, the lighting and the geometry build.
# The engine is built with the sanitizers into build-fuzz/.  Findings land in
# build-fuzz/findings; each crash there is a bug to fix and to keep as a
# fixture under tests/fixtures/maps.
# FUZZ_PARTIAL=1 works as in tests/fuzz/fuzzengine.sh.
set -e
cd "$(dirname "$0")/../.."
secs=${1:-120}
what=${2:-read}
out=build-fuzz
. tests/fuzz/fuzzengine.sh
case "$what" in
    read) target=fuzz_map; corpus=$out/corpus; options=() ;;
    # a whole load is slower: larger inputs and a longer limit per input
    load) target=fuzz_mapbuild; corpus=$out/corpusload; options=(-max_len=262144 -rss_limit_mb=4096 -timeout=30) ;;
    *) echo "usage: $0 [seconds] [read|load]" >&2; exit 2 ;;
esac
clang++ $flags -fsanitize=fuzzer tests/fuzz/$target.cc $fuzzobjs -o $out/$target $fuzzlink $fuzzlibs
mkdir -p $corpus
for f in tests/fixtures/maps/*.ogz packages/base/*.ogz; do
    zcat "$f" > $corpus/seed_$(basename "$f" .ogz) 2>/dev/null || true
done
runfuzzer $out/$target $corpus "${options[@]}"
