#!/bin/sh
# Builds a release tree and runs the depth-effect benchmark: whole frames on
# the GLSL path with eight explosions in view, depthfx 1 beside depthfx 0, in
# a GL window under its own Xvfb, started as the tests start theirs.
#   bench/run_explosions_bench.sh [frames]
set -e
cd "$(dirname "$0")/.."
frames=${1:-60}
build=build-bench
cmake -S . -B $build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build $build -j8 --target bench_explosions >/dev/null
state=$(mktemp)
trap 'tests/e2e/xvfb.sh stop "$state"; rm -f "$state"' EXIT
unset DISPLAY
tests/e2e/xvfb.sh start "$state" >/dev/null
read -r display pid <"$state"
DISPLAY=$display SDL_VIDEODRIVER=x11 $build/bench_explosions "$frames"
