#!/bin/bash
# Builds a release tree and runs the glare benchmark: whole frames on the GLSL
# path with glare 1 beside glare 0, under the display or a private Xvfb.
#   bench/run_sky_bench.sh [frames]
set -e
cd "$(dirname "$0")/.."
frames=${1:-60}
build=build-bench
cmake -S . -B $build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build $build -j8 --target bench_sky >/dev/null
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1024x768x24" bash -c "SDL_VIDEODRIVER=x11 $build/bench_sky $frames"
fi
export SDL_VIDEODRIVER=x11
$build/bench_sky "$frames"
