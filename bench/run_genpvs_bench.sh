#!/bin/bash
# Builds a release tree, generates grids of rooms with our own map generator
# and times genpvs on them: the 1.13 M-cube grid (36 x 36 rooms on 3 floors)
# on 8 threads beside the 131 k-cube one (12 x 12 x 3), cost per view cell of
# each; then 8 threads against 1 on the small grid, interleaved, medians.
#   bench/run_genpvs_bench.sh [rounds of the thread runs, default 3]
set -e
cd "$(dirname "$0")/.."
build=build-bench
cmake -S . -B $build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build $build -j"${BENCH_JOBS:-8}" --target tool_mapgen bench_pvs >/dev/null
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
$build/tool_mapgen rooms "$dir/rooms12x3.ogz" 12 3 | sed 's/^/made /'
$build/tool_mapgen rooms "$dir/rooms36x3.ogz" 36 3 | sed 's/^/made /'
echo "== the large grid on 8 threads, its peer the small grid (goal: within 60 s; cost per view cell at most the peer's)"
$build/bench_pvs -r1 -p"$dir/rooms12x3.ogz" "$dir/rooms36x3.ogz" 8
echo "== 8 threads against 1 on the small grid (goal: at least 6.5x)"
$build/bench_pvs -r"${1:-3}" "$dir/rooms12x3.ogz" 1 8
