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
. tests/fuzz/fuzztarget.sh
# the script language rests on util alone
core=$(ls engine/core/*.cpp)
# shellcheck disable=SC2086
clang++ $targetflags $(pkg-config --cflags sdl) tests/fuzz/fuzz_script.cc $core util/*.cpp -lz -o "$out/fuzz_script"
mkdir -p "$out/corpus_fuzz_script"
cp data/*.cfg "$out/corpus_fuzz_script/"
runtarget fuzz_script "$seconds" -max_len=8192 -rss_limit_mb=3072 -timeout=20 -close_fd_mask=1
