#!/bin/bash
# The large-world benchmarks in one run: the build, read and save of the
# 1.78 M-cube terrain, its load's peak memory, newmap 20 and importkvad
# (each beside its peer, with the build type), then copy and paste of large
# selections and genpvs on the grids of rooms where their benchmarks exist.
#   bench/run_largeworld_bench.sh [rounds]   (JOBS and BENCH_JOBS cap the builds)
set -e
cd "$(dirname "$0")"
rounds=${1:-3}
export JOBS=${JOBS:-6} BENCH_JOBS=${BENCH_JOBS:-6}
./run_mapio_bench.sh "$rounds" 512 tnk 512
[ -x run_blockedits_bench.sh ] && ./run_blockedits_bench.sh "$rounds"
[ -x run_genpvs_bench.sh ] && ./run_genpvs_bench.sh "$rounds"
exit 0
