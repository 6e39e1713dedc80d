#!/bin/bash
# Builds a release tree, generates the terrain and the two grids of rooms with
# our own map generator and runs the world-frame benchmark on them and on the
# bundled map under Xvfb, which it starts itself when there is no display.
#   bench/run_worldframe_bench.sh [rounds] [parts] [WxH] [game options...]
# parts picks some of m (bundled map), t (terrain), g (room grid), p (PVS);
# "-f1" among the game options runs the GLSL path.
set -e
cd "$(dirname "$0")/.."
rounds=${1:-15}
parts=${2:-mtgp}
size=${3:-640x480}
shift 3 || shift $#
build=build-bench
cmake -S . -B $build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build $build -j"${JOBS:-4}" --target tormaquelin tool_mapgen bench_worldframe >/dev/null
maps=$(mktemp -d)
trap 'rm -rf "$maps"; [ -n "$xvfb" ] && kill $xvfb' EXIT
$build/tool_mapgen bench "$maps/terrain.ogz" 256 | sed 's/^/made /'
$build/tool_mapgen rooms "$maps/rooms.ogz" 36 3 | sed 's/^/made /'
$build/tool_mapgen rooms "$maps/pvsrooms.ogz" 12 3 | sed 's/^/made /'
. bench/benchxvfb.sh
$build/bench_worldframe -p"$parts" -s"$size" "$rounds" packages/base/metl4.ogz "$maps/terrain.ogz" "$maps/rooms.ogz" \
    "$maps/pvsrooms.ogz" "$@"
