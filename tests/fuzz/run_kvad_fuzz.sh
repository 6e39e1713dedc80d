#!/bin/bash
# Fuzzes the predecessor-map importer for a bounded time with libFuzzer
# (Debian's clang), seeded with the maps in tests/fuzz/cases/fuzz_kvad,
# uncompressed.
#   tests/fuzz/run_kvad_fuzz.sh [seconds]     (default 120)
# The engine is built with the sanitizers into build-fuzzkvad/.  Findings land
# in build-fuzzkvad/findings; each crash there is a bug to fix and to keep as a
# case in tests/world/test_importkvad.cpp.
# KVAD_SEEDS=1 first rewrites the seed maps with tests/fixtures/kvad/kgzwriter.h.
# FUZZ_PARTIAL=1 skips sources that do not compile and links past what they
# would have defined (for a tree whose other parts are half written).
set -e
cd "$(dirname "$0")/../.."
secs=${1:-120}
out=build-fuzzkvad
cases=tests/fuzz/cases/fuzz_kvad
command -v clang++ >/dev/null || apt-get install -y clang >/dev/null
mkdir -p $out/obj $out/corpus $out/findings $cases
export flags="-std=c++17 -g -O1 -fno-exceptions -fsanitize=fuzzer-no-link,address,undefined -I. -I/usr/include/SDL"
export out
if [ "$KVAD_SEEDS" = 1 ] || [ -z "$(ls $cases)" ]; then
    clang++ -std=c++17 -DKVADSEEDS -I. tests/fuzz/fuzz_kvad.cc -o $out/kvadseeds -lz
    $out/kvadseeds $cases
fi
srcs=$(ls util/*.cpp $(find engine -name '*.cpp' ! -path 'engine/planet/*' ! -name main.cpp) fpsgame/*.cpp rpggame/*.cpp 2>/dev/null || true)
compile() {
    obj=$out/obj/$(echo "$1" | tr / _).o
    if [ ! -f "$obj" ] || [ "$1" -nt "$obj" ] || [ engine/world/map.h -nt "$obj" ] || [ engine/world/entedit.h -nt "$obj" ]; then
        clang++ $flags -c "$1" -o "$obj" 2>$obj.log || { rm -f "$obj"; echo "failed: $1"; }
    fi
}
export -f compile
echo "$srcs" | xargs -P "$(nproc)" -I{} bash -c 'compile {}' | tee $out/compile.log
extra=""
if [ -s $out/compile.log ]; then
    [ "$FUZZ_PARTIAL" = 1 ] || { echo "sources failed to compile"; exit 1; }
    extra="-Wl,--unresolved-symbols=ignore-all"
fi
objs=$(for s in $srcs; do o=$out/obj/$(echo "$s" | tr / _).o; [ -f "$o" ] && echo "$o"; done)
clang++ $flags -fsanitize=fuzzer tests/fuzz/fuzz_kvad.cc $objs -o $out/fuzz_kvad $extra \
    -lSDL_image -lSDL_mixer -lSDL -lGLEW -lGLU -lGL -lz -lpng -lenet -lpthread -lrt
for f in $cases/*.kgz; do
    zcat "$f" > $out/corpus/seed_$(basename "$f" .kgz) 2>/dev/null || true
done
# the importer prints its refusals: standard output is closed to keep the run fast
$out/fuzz_kvad -max_total_time=$secs -close_fd_mask=1 -max_len=65536 -rss_limit_mb=2048 -timeout=10 \
    -artifact_prefix=$out/findings/ $out/corpus > $out/fuzz.log 2>&1 || true
grep -E "^#[0-9]+ +DONE|ERROR|SUMMARY|Done [0-9]+ runs" $out/fuzz.log || tail -5 $out/fuzz.log
echo "findings: $(ls $out/findings | wc -l)"
