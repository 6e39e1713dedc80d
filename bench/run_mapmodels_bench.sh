#!/bin/bash
# Builds a release tree and runs the map-model and ray-hit benchmarks: the
# map-model pass on the fixed-function and GLSL paths under the display or a
# private Xvfb, then the ray hits (no display needed).
#   bench/run_mapmodels_bench.sh [frames]
set -e
cd "$(dirname "$0")/.."
frames=${1:-60}
build=build-bench
cmake -S . -B $build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build $build -j8 --target bench_mapmodels bench_rayhits >/dev/null
$build/bench_rayhits
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1024x768x24" bash -c "SDL_VIDEODRIVER=x11 $build/bench_mapmodels fixed $frames; SDL_VIDEODRIVER=x11 $build/bench_mapmodels glsl $frames"
fi
export SDL_VIDEODRIVER=x11
$build/bench_mapmodels fixed "$frames"
$build/bench_mapmodels glsl "$frames"
