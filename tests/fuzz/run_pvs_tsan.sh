#!/bin/bash
# Builds the PVS benchmark and the map generator with ThreadSanitizer into
# build-tsan/ and runs genpvs on a small generated level of rooms with 2 and
# 4 worker threads.  Any data race the workers, the job queue or the result
# store show ends the run with ThreadSanitizer's report and a failure.
#   tests/fuzz/run_pvs_tsan.sh [side, default 5] [jobs, default 6]
set -e
cd "$(dirname "$0")/../.."
build=build-tsan
side=${1:-5}
jobs=${2:-6}
cmake -S . -B $build -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
    -DCMAKE_C_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >/dev/null
cmake --build $build -j"$jobs" --target tool_mapgen bench_pvs >/dev/null
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
$build/tool_mapgen pvs "$dir/pvsrooms.ogz" "$side" | grep "pvs map"
# halt_on_error: the first race fails the run; the exit code says so
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
$build/bench_pvs "$dir/pvsrooms.ogz" 2 4 2>"$dir/tsan.log" || status=$?
if [ -s "$dir/tsan.log" ]; then cat "$dir/tsan.log" >&2; fi
if [ "${status:-0}" != 0 ]; then
    echo "ThreadSanitizer run failed (exit ${status})" >&2
    exit 1
fi
grep -q "WARNING: ThreadSanitizer" "$dir/tsan.log" && { echo "ThreadSanitizer reported races" >&2; exit 1; }
echo "ThreadSanitizer: no report on 2 and 4 threads"
