#!/bin/bash
# Builds a release tree, generates a terrain map with our own generator and
# runs the decal and dynamic-light benchmark on it: spawndecal beside a plain
# walk of the same box's cubes, gathervisibledynlights beside the collision
# probes of its lights.
#   bench/run_effects_bench.sh [rounds] [terrain columns]
set -e
cd "$(dirname "$0")/.."
rounds=${1:-9}
cols=${2:-256}
build=build-bench
cmake -S . -B $build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build $build -j8 --target tool_mapgen bench_effects >/dev/null
maps=$(mktemp -d)
trap 'rm -rf "$maps"' EXIT
$build/tool_mapgen bench "$maps/terrain.ogz" "$cols" | sed 's/^/made /'
$build/bench_effects "$maps/terrain.ogz" "$rounds"
