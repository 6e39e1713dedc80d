#!/bin/bash
# The steady loops' benchmarks in one run, each ours beside its peer in turns
# with medians and ranges: the world frame (bundled map, terrain, grid of
# rooms, PVS grid), the script executor against tclsh, the dedicated server
# against a bare ENet host, grass and glare against the same frames without.
#   bench/run_steadyloops_bench.sh [rounds]   (JOBS caps the builds)
set -e
cd "$(dirname "$0")"
rounds=${1:-7}
export JOBS=${JOBS:-6}
echo "== world frame"
./run_worldframe_bench.sh "$rounds"
echo "== script executor"
./run_script_bench.sh "" 1000000 "$((rounds < 9 ? 9 : rounds))"
echo "== dedicated server, 256 clients"
./run_fps_server_load.sh 20 256 5
echo "== grass"
./run_grass_bench.sh 60
echo "== glare"
./run_sky_bench.sh 60
