#!/bin/bash
# Builds a release tree, generates a 4096-unit terrain with our own map
# generator and runs one benchmark on the bundled map and on it.
#   bench/terrainbench.sh BENCH [rounds]   (BENCH: raycast, editor, editface, blockedits; BENCH_JOBS caps the build)
set -e
cd "$(dirname "$0")/.."
build=build-bench
cmake -S . -B $build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build $build -j"${BENCH_JOBS:-8}" --target tool_mapgen "bench_$1" >/dev/null
dir=$(mktemp -d)
$build/tool_mapgen bench "$dir/terrain.ogz" 256 | grep "bench map"
"$build/bench_$1" packages/base/metl4.ogz "$dir/terrain.ogz" -r "${2:-5}"
rm -rf "$dir"
