#!/bin/bash
# Fuzzes the md5mesh and md5anim readers for a bounded time with libFuzzer
# (Debian's clang), seeded with the generator's md5 files (packages/models/*/
# *.md5mesh, *.md5anim), the unit tests' small files and the cases kept in
# tests/fuzz/cases/fuzz_md5.  The first byte of an input picks the reader
# (even, as "0": md5mesh; odd, as "1": md5anim against a fixed three-bone mesh).
#   tests/fuzz/run_md5_fuzz.sh [seconds]     (default 120)
# Findings land in build-fuzzmd5/findings; each one is a bug to fix and to
# keep as a case.  FUZZ_PARTIAL=1 works as in tests/fuzz/fuzzengine.sh.
set -e
cd "$(dirname "$0")/../.."
secs=${1:-120}
out=build-fuzzmd5
cases=tests/fuzz/cases/fuzz_md5
. tests/fuzz/fuzzengine.sh
mkdir -p $cases
clang++ $flags -fsanitize=fuzzer tests/fuzz/fuzz_md5.cc $fuzzobjs -o $out/fuzz_md5 $fuzzlink $fuzzlibs
for f in packages/models/*/*.md5mesh packages/models/*/*/*.md5mesh; do
    [ -f "$f" ] && { printf '0' > $out/corpus/seed_$(echo "$f" | tr / _); cat "$f" >> $out/corpus/seed_$(echo "$f" | tr / _); }
done
for f in packages/models/*/*.md5anim packages/models/*/*/*.md5anim; do
    [ -f "$f" ] && { printf '1' > $out/corpus/seed_$(echo "$f" | tr / _); cat "$f" >> $out/corpus/seed_$(echo "$f" | tr / _); }
done
for f in $cases/*; do [ -f "$f" ] && cp "$f" $out/corpus/; done
runfuzzer $out/fuzz_md5 "" -max_len=65536
