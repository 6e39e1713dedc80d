#!/bin/bash
# Fuzzes the edit workers with other players' edits for a bounded time with
# libFuzzer (Debian's clang): runs of records of an operation, a selection
# and two arguments on a small generated world, seeded with the cases kept in
# tests/fuzz/cases/fuzz_editworkers and with edits at the world's edges.
#   tests/fuzz/run_editworkers_fuzz.sh [seconds]     (default 120)
# The engine is built with the sanitizers into build-fuzzedit/.  Findings land
# in build-fuzzedit/findings; each one is a bug to fix and to keep as a case.
# FUZZ_PARTIAL=1 and FUZZ_JOBS work as in tests/fuzz/fuzzengine.sh.
set -e
cd "$(dirname "$0")/../.."
secs=${1:-120}
out=build-fuzzedit
cases=tests/fuzz/cases/fuzz_editworkers
. tests/fuzz/fuzzengine.sh
clang++ $flags -fsanitize=fuzzer tests/fuzz/fuzz_editworkers.cc $fuzzobjs -o $out/fuzz_editworkers $fuzzlink $fuzzlibs
# seeds: face edits at the world's edges and on the mixed cells, one of each other worker
python3 - "$out/corpus" <<'PY'
import struct, sys
def rec(op, origin, extent, grid, facing, subx=0, subxsize=None, suby=0, subysize=None, pick=0, a=0, b=0):
    d = facing >> 1
    if subxsize is None: subxsize = 2 * extent[(d + 1) % 3]
    if subysize is None: subysize = 2 * extent[(d + 2) % 3]
    f = list(origin) + list(extent) + [grid, facing, subx, subxsize, suby, subysize, pick, a, b]
    return bytes([op]) + struct.pack('<15h', *f)
seeds = {
    'top': rec(0, (8, 8, 56), (1, 1, 1), 8, 5, a=-1, b=1),
    'thicktop': rec(0, (8, 8, 48), (1, 1, 2), 8, 5, a=-1, b=1),
    'bottom': rec(0, (8, 8, 0), (1, 1, 1), 8, 4, a=-1, b=1),
    'mixed': rec(0, (8, 8, 24), (1, 1, 2), 8, 5, a=1, b=0) + rec(0, (8, 8, 24), (1, 1, 1), 8, 5, pick=3, a=1, b=2),
    'slant': rec(0, (40, 40, 32), (1, 1, 1), 8, 5, subx=1, subxsize=1, a=1, b=1),
    'noextent': rec(0, (0, 0, 0), (0, 1, 1), 8, 1, a=1, b=0),
    'others': b''.join(rec(op, (0, 0, 24), (2, 2, 2), 8, op % 6, a=1, b=2) for op in range(1, 9)),
}
for name, data in seeds.items():
    open(sys.argv[1] + '/seed_' + name, 'wb').write(data)
PY
for f in $cases/*; do [ -f "$f" ] && cp "$f" $out/corpus/; done
# every kept case must pass as it is before the fuzzing starts
for f in $cases/*; do [ -f "$f" ] && { $out/fuzz_editworkers "$f" >/dev/null 2>&1 || { echo "kept case fails: $f"; exit 1; }; }; done
runfuzzer $out/fuzz_editworkers "" -max_len=2048 -timeout=5
