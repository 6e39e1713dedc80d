#!/bin/bash
# Builds a release tree, generates a large terrain map (over a million cubes)
# with our own generator and runs the map load/save benchmark on it.
#   bench/run_mapio_bench.sh [columns] [rounds]
set -e
cd "$(dirname "$0")/.."
cols=${1:-1024}
rounds=${2:-5}
build=build-bench
cmake -S . -B $build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build $build -j"$(nproc)" --target tool_mapgen bench_mapio >/dev/null
map=$(mktemp -d)/bench.ogz
$build/tool_mapgen bench "$map" "$cols" | grep "bench map"
$build/bench_mapio "$map" "$rounds"
rm -rf "$(dirname "$map")"
