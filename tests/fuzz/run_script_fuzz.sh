#!/usr/bin/env bash
# Fuzzes the script language with libFuzzer (Debian's clang) for a bounded
# time: the executor runs any text as a map's script would, seeded with the
# game's own scripts and the kept cases (tests/fuzz/cases/fuzz_script/).
# Usage: tests/fuzz/run_script_fuzz.sh [seconds, default 60]
# Findings land in build-fuzz/fuzz_script-*; each is a bug to fix and to keep
# as a case.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
if ! command -v clang++ >/dev/null; then
    echo "clang++ is missing: apt-get install -y clang" >&2
    exit 2
fi
out=${FUZZ_BUILD:-build-fuzz}
mkdir -p "$out"
flags="-std=c++17 -g -O1 -fno-exceptions -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -I. $(pkg-config --cflags sdl)"
# the script language without the saved configuration, which needs the shell
core=$(ls engine/core/*.cpp | grep -v '/config\.cpp$')
target=fuzz_script
# shellcheck disable=SC2086
clang++ $flags tests/fuzz/$target.cc $core util/*.cpp -lz -o "$out/$target"
cases=tests/fuzz/cases/$target
corpus=$out/corpus_$target
mkdir -p "$corpus"
cp data/*.cfg "$corpus/" 2>/dev/null || true
# the kept cases first, each must pass as it is
"$out/$target" "$cases"/* >"$out/$target.cases.log" 2>&1 || { echo "kept case fails: see $out/$target.cases.log"; exit 1; }
if ! "$out/$target" -max_total_time="$seconds" -max_len=8192 -rss_limit_mb=3072 -timeout=20 -close_fd_mask=1 \
        -artifact_prefix="$out/$target-" "$corpus" "$cases" >"$out/$target.log" 2>&1; then
    echo "finding: see $out/$target.log and $out/$target-*"
    exit 1
fi
grep -E "^#[0-9]+ +DONE|Done [0-9]+ runs" "$out/$target.log" || tail -n 1 "$out/$target.log"
