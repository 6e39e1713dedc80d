#!/bin/bash
# Builds a release tree and runs the obj loading benchmark (no display needed).
#   bench/run_objload_bench.sh [rounds]
set -e
cd "$(dirname "$0")/.."
build=build-bench
cmake -S . -B $build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build $build -j8 --target bench_objload >/dev/null
$build/bench_objload "${1:-15}"
