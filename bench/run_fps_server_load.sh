#!/bin/bash
# Builds a release tree and runs the shooter server's load benchmark in a
# private network namespace: 256 peers in a running map, in turns with a bare
# ENet host carrying the same traffic.
#   bench/run_fps_server_load.sh [seconds a run] [peers] [rounds]
set -e
cd "$(dirname "$0")/.."
build=build-bench
cmake -S . -B $build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build $build -j8 --target bench_fps_server_load >/dev/null
unshare -n bash -c "ip link set lo up; $build/bench_fps_server_load ${1:-20} ${2:-256} ${3:-5}"
