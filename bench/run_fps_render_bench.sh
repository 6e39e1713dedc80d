#!/bin/bash
# Builds a release tree and runs the game-object drawing benchmark on the
# fixed-function and GLSL paths under the display or a private Xvfb.
#   bench/run_fps_render_bench.sh [frames]
set -e
cd "$(dirname "$0")/.."
frames=${1:-300}
build=build-bench
cmake -S . -B $build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build $build -j6 --target bench_fps_render >/dev/null
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1024x768x24" bash -c "SDL_VIDEODRIVER=x11 $build/bench_fps_render fixed $frames; SDL_VIDEODRIVER=x11 $build/bench_fps_render glsl $frames"
fi
export SDL_VIDEODRIVER=x11
$build/bench_fps_render fixed "$frames"
$build/bench_fps_render glsl "$frames"
