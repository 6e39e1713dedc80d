#!/bin/bash
# Builds a release tree and runs the model drawing benchmark on the
# fixed-function and GLSL paths, under the display or a private Xvfb.
#   bench/run_models_bench.sh [frames]
set -e
cd "$(dirname "$0")/.."
frames=${1:-60}
build=build-bench
cmake -S . -B $build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build $build -j8 --target bench_models >/dev/null
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi
export SDL_VIDEODRIVER=x11
$build/bench_models fixed "$frames"
$build/bench_models glsl "$frames"
