#!/bin/bash
# Copy and paste of a 32 x 32 x 32 box beside its undo snapshot, on the
# bundled map and a generated 4096-unit terrain.
#   bench/run_blockedits_bench.sh [rounds]
exec "$(dirname "$0")/terrainbench.sh" blockedits "$@"
