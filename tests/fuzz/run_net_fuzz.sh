#!/usr/bin/env bash
# Builds the network host's fuzz targets with libFuzzer and runs each for a
# bounded time, starting from the kept cases (tests/fuzz/cases/<target>/).
# Usage: tests/fuzz/run_net_fuzz.sh [seconds per target, default 30]
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-30}
. tests/fuzz/fuzztarget.sh
flags="$targetflags $(pkg-config --cflags sdl libenet)"
util=$(ls util/*.cpp)
# the script language rests on util alone
core=$(ls engine/core/*.cpp)
declare -A sources=(
    [fuzz_netinfo]="engine/net/netparse.cpp $util"
    [fuzz_netmaster]="engine/net/netparse.cpp $util"
    [fuzz_netserverlist]="engine/net/netparse.cpp $core $util"
)
status=0
for target in fuzz_netinfo fuzz_netmaster fuzz_netserverlist; do
    echo "== $target"
    # shellcheck disable=SC2086
    clang++ $flags "tests/fuzz/$target.cc" ${sources[$target]} -lz -o "$out/$target"
    runtarget "$target" "$seconds" -max_len=6000 || status=1
done
exit $status
