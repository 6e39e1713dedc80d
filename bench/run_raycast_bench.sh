#!/bin/bash
# The ray-cast benchmark on the bundled map and a generated 4096-unit terrain.
#   bench/run_raycast_bench.sh [rounds]
exec "$(dirname "$0")/terrainbench.sh" raycast "$@"
