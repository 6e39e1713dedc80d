#!/usr/bin/env bash
# Bakes the lightmaps of the bundled start map: the game runs on it under a
# private Xvfb, sets its sky colour, bakes at quality 1, makes its PVS again
# for the baked octree and saves it, and the saved map replaces
# packages/base/metl4.ogz.  Run after tool_mapgen default (a new map has no
# lightmaps).
#   tools/bakemap.sh [build dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=x11 xvfb-run -a -s "-screen 0 1024x768x24" \
    "$build/tormaquelin" -q"$home" -lmetl4 -w320 -h240 -t0 \
    "-xskylight 0x60 0x70 0x88; calclight 1; genpvs 0; savecurrentmap; quit" | grep -E "generated|pvs|PVS|wrote map"
cp "$home/packages/base/metl4.ogz" packages/base/metl4.ogz
