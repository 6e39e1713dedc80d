#!/bin/bash
# Fuzzes a whole map load (reader, world reset, lighting and the geometry
# build) for a bounded time with libFuzzer, seeded like the reader's fuzzer.
#   tests/fuzz/run_mapbuild_fuzz.sh [seconds]     (default 120)
# Findings land in build-fuzz/findings.
set -e
cd "$(dirname "$0")/../.."
secs=${1:-120}
out=build-fuzz
. tests/fuzz/fuzzengine.sh
clang++ $flags -fsanitize=fuzzer tests/fuzz/fuzz_mapbuild.cc $fuzzobjs -o $out/fuzz_mapbuild $fuzzlink $fuzzlibs
mkdir -p $out/corpusbuild
for f in tests/fixtures/maps/*.ogz packages/base/*.ogz; do
    zcat "$f" > $out/corpusbuild/seed_$(basename "$f" .ogz) 2>/dev/null || true
done
# a whole load is slower than the reader alone: larger inputs, longer limit
# the target leaves the working directory, so its paths are absolute
top=$(pwd)
"$out/fuzz_mapbuild" -max_total_time=$secs -close_fd_mask=1 -max_len=262144 -rss_limit_mb=4096 -timeout=30 \
    -artifact_prefix=$top/$out/findings/ $top/$out/corpusbuild > $out/fuzzbuild.log 2>&1 || true
grep -E "^#[0-9]+ +DONE|ERROR|SUMMARY|Done [0-9]+ runs" $out/fuzzbuild.log || tail -5 $out/fuzzbuild.log
echo "findings: $(ls $out/findings | wc -l)"
