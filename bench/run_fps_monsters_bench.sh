#!/bin/bash
# Builds a release tree and runs the monsters' benchmark: the monster set's
# frame with 100 invaders in DMSP at skill 10 on the monsters' map, beside as
# many bodies that physics alone moves, in the same run.
#   bench/run_fps_monsters_bench.sh [rounds]
set -e
cd "$(dirname "$0")/.."
build=build-bench
cmake -S . -B $build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build $build -j4 --target bench_fps_monsters >/dev/null
$build/bench_fps_monsters packages/base/spmonsters.ogz -r "${1:-7}"
