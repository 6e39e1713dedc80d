#!/bin/bash
# Builds a release tree and bakes the generated lighting benchmark map at
# qualities -2, 1 and 3 beside the naive sampler (bench/lightbake.cpp).
#   bench/run_lightbake_bench.sh [rounds]
set -e
cd "$(dirname "$0")/.."
build=build-bench
cmake -S . -B $build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build $build -j6 --target bench_lightbake >/dev/null
$build/bench_lightbake -r "${1:-3}"
