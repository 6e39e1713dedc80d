#!/bin/bash
# Builds a release tree, generates the benchmark maps with our own generator
# (terrains of about 120 k, 450 k, 1 M, 1.8 M and 7.2 M cubes and a grid of
# rooms of 1.1 M) and runs the whole-load benchmark on them under Xvfb, which
# it starts itself when there is no display.
#   bench/run_mapio_bench.sh [rounds] [largest terrain columns, 1024 for 7.2 M]
#   bench/run_mapio_bench.sh world [rounds]    only newmap 20 and importkvad
set -e
cd "$(dirname "$0")/.."
worldonly=""
if [ "${1:-}" = world ]; then
    worldonly=1
    shift
fi
rounds=${1:-3}
largest=${2:-1024}
build=build-bench
cmake -S . -B $build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build $build -j4 --target tormaquelin tool_mapgen bench_mapio >/dev/null
maps=$(mktemp -d)
trap 'rm -rf "$maps"; [ -n "$xvfb" ] && kill $xvfb' EXIT
xvfb=""
start_xvfb() {
    [ -n "${DISPLAY:-}" ] && return
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
    xvfb=$!
    read -r num <"$fifo"
    rm -f "$fifo"
    export DISPLAY=:$num
}
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
if [ -n "$worldonly" ]; then
    start_xvfb
    $build/bench_mapio "$rounds" "$PWD/$build/tormaquelin" --world
    exit
fi
$build/tool_mapgen rooms "$maps/rooms.ogz" 36 3 | sed 's/^/made /'
terrains=""
for cols in 128 256 384 512 $largest; do
    $build/tool_mapgen bench "$maps/terrain$cols.ogz" "$cols" | sed 's/^/made /'
    terrains="$terrains $maps/terrain$cols.ogz"
done
start_xvfb
$build/bench_mapio "$rounds" "$PWD/$build/tormaquelin" "$maps/rooms.ogz" $terrains
