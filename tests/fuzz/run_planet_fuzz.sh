#!/usr/bin/env bash
# Builds the planet renderer's file readers (property files, DDS and PNG
# images) into a libFuzzer target and runs it for a bounded time, starting
# from the kept cases (tests/fuzz/cases/fuzz_planetfiles/).
# Usage: tests/fuzz/run_planet_fuzz.sh [seconds, default 60] [seeds]
#   seeds: writes the kept cases again with the target's seed writer first
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
command -v clang++ >/dev/null || apt-get install -y clang >/dev/null
out=${FUZZ_BUILD:-build-fuzz}
target=fuzz_planetfiles
cases=tests/fuzz/cases/$target
mkdir -p "$out" "$cases"
# the renderer's own files, without the file that asks the renderer core
planet=$(find engine/planet -name '*.cpp' ! -name planetengine.cpp | sort)
libs="-lGLEW -lGLU -lGL -lpng -lz"
if [ "${2:-}" = seeds ]; then
    # shellcheck disable=SC2086
    clang++ -std=c++17 -O1 -fno-exceptions -DPLANETSEEDS -I. tests/fuzz/$target.cc $planet $libs \
        -o "$out/${target}_seeds"
    "$out/${target}_seeds" "$cases"
    cp packages/planet/1.conf "$cases/1.conf"
fi
flags="-std=c++17 -g -O1 -fno-exceptions -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I."
# shellcheck disable=SC2086
clang++ $flags tests/fuzz/$target.cc $planet $libs -o "$out/$target"
corpus="$out/corpus_$target"
mkdir -p "$corpus"
# the kept cases first, each must pass as it is
"$out/$target" "$cases"/* >"$out/$target.cases.log" 2>&1 || { echo "kept case fails: see $out/$target.cases.log"; exit 1; }
if ! "$out/$target" -max_total_time="$seconds" -max_len=70000 -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$out/$target-" "$corpus" "$cases" >"$out/$target.log" 2>&1; then
    echo "finding: see $out/$target.log and $out/$target-*"
    exit 1
fi
grep -E "^#[0-9]+ +DONE|Done [0-9]+ runs" "$out/$target.log" || tail -n 2 "$out/$target.log"
