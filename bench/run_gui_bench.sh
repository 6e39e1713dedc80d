#!/bin/sh
# Builds a release tree and times the passes of a 40-item menu beside plain
# text drawing, in a GL window under its own Xvfb (Mesa's software renderer).
#   bench/run_gui_bench.sh [rounds]
set -e
cd "$(dirname "$0")/.."
rounds=${1:-2000}
build=build-bench
cmake -S . -B $build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build $build -j8 --target bench_gui >/dev/null
SDL_VIDEODRIVER=x11 xvfb-run -a -s "-screen 0 1024x768x24" $build/bench_gui "$rounds"
