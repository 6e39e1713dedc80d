#!/bin/bash
# Builds a release tree and runs the planet frame benchmark on the
# fixed-function path and with the scattering shaders, under the display or a
# private Xvfb.
#   bench/run_planet_bench.sh [frames]
set -e
cd "$(dirname "$0")/.."
frames=${1:-100}
build=build-bench
cmake -S . -B $build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build $build -j8 --target bench_planet_frame >/dev/null
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi
export SDL_VIDEODRIVER=x11
$build/bench_planet_frame fixed "$frames"
$build/bench_planet_frame glsl "$frames"
