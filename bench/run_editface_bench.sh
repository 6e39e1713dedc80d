#!/bin/bash
# Face pushing with its commit beside the whole rebuild, the undo snapshot and
# the one record of repeated pushes, on the bundled map and a generated
# 4096-unit terrain.
#   bench/run_editface_bench.sh [rounds]
exec "$(dirname "$0")/terrainbench.sh" editface "$@"
