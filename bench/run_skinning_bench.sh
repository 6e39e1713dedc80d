#!/bin/bash
# Builds a release tree and runs the CPU skinning benchmark.
#   bench/run_skinning_bench.sh [rounds]
set -e
cd "$(dirname "$0")/.."
build=build-bench
cmake -S . -B $build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build $build -j8 --target bench_skinning >/dev/null
$build/bench_skinning "${1:-400}"
