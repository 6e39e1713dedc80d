#!/bin/bash
# The editor's count benchmark on the bundled map and a generated 4096-unit terrain.
#   bench/run_editor_bench.sh [rounds]
exec "$(dirname "$0")/terrainbench.sh" editor "$@"
