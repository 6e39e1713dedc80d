#!/bin/sh
# Builds a release tree and times the particle renderers (a full vertex-array
# renderer beside a plain loop writing its vertices, all twelve of them full,
# 500 text labels) in a GL window under its own Xvfb (Mesa's software renderer),
# started as the tests start theirs.
#   bench/run_particles_bench.sh [rounds]
set -e
cd "$(dirname "$0")/.."
rounds=${1:-200}
build=build-bench
cmake -S . -B $build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build $build -j8 --target bench_particles >/dev/null
state=$(mktemp)
trap 'tests/e2e/xvfb.sh stop "$state"; rm -f "$state"' EXIT
unset DISPLAY
tests/e2e/xvfb.sh start "$state" >/dev/null
read -r display pid <"$state"
DISPLAY=$display SDL_VIDEODRIVER=x11 $build/bench_particles "$rounds"
