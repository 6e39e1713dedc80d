#!/bin/sh
# Builds a release tree, generates the 4096-unit terrain with our own map
# generator and runs the grass benchmark: the sampling of a flat floor and of
# the terrain beside their geometry builds, and frames on the fixed-function
# path with grass 1 beside grass 0, in a GL window under its own Xvfb.
#   bench/run_grass_bench.sh [frames]
set -e
cd "$(dirname "$0")/.."
frames=${1:-60}
build=build-bench
cmake -S . -B $build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build $build -j6 --target tool_mapgen bench_grass >/dev/null
maps=$(mktemp -d)
state=$(mktemp)
trap 'tests/e2e/xvfb.sh stop "$state"; rm -f "$state"; rm -rf "$maps"' EXIT
$build/tool_mapgen bench "$maps/terrain.ogz" 256 | sed 's/^/made /'
unset DISPLAY
tests/e2e/xvfb.sh start "$state" >/dev/null
read -r display pid <"$state"
DISPLAY=$display SDL_VIDEODRIVER=x11 $build/bench_grass "$maps/terrain.ogz" "$frames"
