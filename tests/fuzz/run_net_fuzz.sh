#!/usr/bin/env bash
# Builds the network host's fuzz targets with libFuzzer and runs each for a
# bounded time, starting from the kept cases (tests/fuzz/cases/<target>/).
# Usage: tests/fuzz/run_net_fuzz.sh [seconds per target, default 30]
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-30}
if ! command -v clang++ >/dev/null; then
    echo "clang++ is missing: apt-get install -y clang" >&2
    exit 2
fi
out=${FUZZ_BUILD:-build-fuzz}
mkdir -p "$out"
flags="-std=c++17 -g -O1 -fno-exceptions -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -I. $(pkg-config --cflags sdl libenet)"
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
    cases="tests/fuzz/cases/$target"
    corpus="$out/corpus_$target"
    mkdir -p "$cases" "$corpus"
    # the kept cases first, each must pass as it is
    if ls "$cases"/* >/dev/null 2>&1; then
        "$out/$target" "$cases"/* >"$out/$target.cases.log" 2>&1 || { echo "kept case fails: see $out/$target.cases.log"; status=1; continue; }
    fi
    if ! "$out/$target" -max_total_time="$seconds" -max_len=6000 -artifact_prefix="$out/$target-" \
            "$corpus" "$cases" >"$out/$target.log" 2>&1; then
        echo "finding: see $out/$target.log and $out/$target-*"
        status=1
    else
        tail -n 1 "$out/$target.log"
    fi
done
exit $status
