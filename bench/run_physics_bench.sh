#!/bin/bash
# Builds a release tree and runs the physics benchmark: collision checks and
# movement steps beside lookups of the same run, and 32 walking AI bodies.
#   bench/run_physics_bench.sh [rounds]
set -e
cd "$(dirname "$0")/.."
build=build-bench
cmake -S . -B $build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build $build -j8 --target bench_physics >/dev/null
$build/bench_physics "${1:-7}"
