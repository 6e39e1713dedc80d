#!/bin/bash
# Builds a release tree, generates the PVS benchmark level with our own map
# generator and runs genpvs on it with 1, 2, 4 and 8 threads.
#   bench/run_pvs_bench.sh [side] [threads ...]
set -e
cd "$(dirname "$0")/.."
build=build-bench
cmake -S . -B $build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build $build -j8 --target tool_mapgen bench_pvs >/dev/null
dir=$(mktemp -d)
$build/tool_mapgen pvs "$dir/pvsrooms.ogz" "${1:-12}" | grep "pvs map"
shift || true
$build/bench_pvs "$dir/pvsrooms.ogz" "$@"
rm -rf "$dir"
