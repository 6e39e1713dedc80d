#!/bin/bash
# Frame time with the bundled map's pool in view, reflections and refractions
# on (maxreflect 1) beside the same view with both off, in the same run, on
# the GLSL and the fixed-function path.  Runs the release game under its own
# Xvfb; each figure is the frame rate averaged after the view settled.
#   bench/run_water_bench.sh [seconds per setting]
set -e
cd "$(dirname "$0")/.."
secs=${1:-4}
ms=$((secs * 1000))
build=build-bench
cmake -S . -B $build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build $build -j8 --target fxgame >/dev/null
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
for path in glsl fixed; do
    args=""
    [ $path = glsl ] && args="-f1"
    SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1024x768x24" \
        $build/fxgame -q"$home" -gfxtest -lmetl4 -w640 -h480 -t0 $args \
        "-xhidehud 1; applydialog 0; vsync 0; maxfps 0; maxreflect 1; waterreflect 1; waterrefract 1; fxcamera 690 320 545 896 320 515; sleep $ms [echo $path water on: (getfps 0) fps; waterreflect 0; waterrefract 0]; sleep $((2 * ms)) [echo $path water off: (getfps 0) fps; quit]" \
        2>&1 | awk '/water o.*fps/ { printf "%s %s %s %s fps = %.2f ms a frame\n", $1, $2, $3, $4, 1000 / $4 }' 
done
