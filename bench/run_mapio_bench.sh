#!/bin/bash
# Builds a release tree, generates the benchmark maps with our own generator
# (terrains of about 120 k, 450 k, 1 M, 1.8 M and 7.2 M cubes) and runs the
# whole-load benchmark on them under Xvfb, which it starts itself when there
# is no display.  It ends with each ratio to its peer (build, read and save of
# each terrain, the load's peak memory, newmap 20), measured in the same
# rounds, with the build type.
#   bench/run_mapio_bench.sh [rounds] [largest terrain columns, 1024 for 7.2 M] [parts] [terrain columns]
# parts picks some of t (terrains), n (newmap), k (importkvad);
# terrain columns replaces the list of terrains, for example "512" for 1.78 M only;
# "bench/run_mapio_bench.sh 3 1024 nk" times only newmap 20 and importkvad.
set -e
cd "$(dirname "$0")/.."
rounds=${1:-3}
largest=${2:-1024}
parts=${3:-tnk}
columns=${4:-"128 256 384 512 $largest"}
build=build-bench
cmake -S . -B $build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build $build -j"${JOBS:-4}" --target tormaquelin tool_mapgen bench_mapio >/dev/null
maps=$(mktemp -d)
trap 'rm -rf "$maps"; [ -n "$xvfb" ] && kill $xvfb' EXIT
terrains=""
case "$parts" in *t*) ;; *) columns=128 ;; esac
for cols in $columns; do
    $build/tool_mapgen bench "$maps/terrain$cols.ogz" "$cols" | sed 's/^/made /'
    terrains="$terrains $maps/terrain$cols.ogz"
done
. bench/benchxvfb.sh
$build/bench_mapio -p"$parts" "$rounds" "$PWD/$build/tormaquelin" $terrains
