#!/bin/bash
# Builds a release tree and runs the skinning benchmarks: CPU skinning beside
# one matrix a vertex (no display needed), then 32 characters on the GLSL
# path with gpuskel 1 beside gpuskel 0, under the display or a private Xvfb.
#   bench/run_skinning_bench.sh [rounds] [frames]
set -e
cd "$(dirname "$0")/.."
build=build-bench
cmake -S . -B $build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build $build -j6 --target bench_skinning bench_gpuskinning >/dev/null
$build/bench_skinning "${1:-400}"
frames=${2:-60}
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1024x768x24" bash -c "SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy $build/bench_gpuskinning $frames"
fi
SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy $build/bench_gpuskinning "$frames"
