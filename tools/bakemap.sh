#!/usr/bin/env bash
# Bakes the bundled maps: the game runs on each under a private Xvfb, sets its
# sky colour, bakes its lightmaps at quality 1, makes its PVS again for the
# baked octree and saves it, then takes a shot from the start spot; the saved
# map replaces packages/base/<map>.ogz and the shot, squared by
# tool_mappicture, becomes its loading picture packages/base/<map>.jpg.  Run
# after tool_mapgen (a new map has no lightmaps); without names it bakes all.
#   tools/bakemap.sh [build dir] [map...]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
home=$(mktemp -d)
# one private X server for every map, on a display it picks itself
Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5>"$home/display" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb; rm -rf "$home"' EXIT
for _ in $(seq 50); do [ -s "$home/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$home/display")

# map, game module, sky colour
bundled=(
    "metl4 fps 0x60 0x70 0x88"
    "arena fps 0x90 0x98 0xb0"
    "outposts fps 0x90 0x98 0xb0"
    "flagrun fps 0x90 0x98 0xb0"
    "spmonsters fps 0x60 0x70 0x88"
    "splevel fps 0x60 0x70 0x88"
    "spmovables fps 0x60 0x70 0x88"
    "rpg_01 rpg 0x90 0x98 0xb0"
)
wanted=" $* "
for entry in "${bundled[@]}"; do
    read -r map module r g b <<<"$entry"
    if [ $# -gt 0 ] && [[ "$wanted" != *" $map "* ]]; then continue; fi
    view="hidehud 1"
    [ "$module" = fps ] && view="$view; hudgun 0"
    SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=x11 "$build/tormaquelin" -q"$home" -g"$module" -l"$map" -w640 -h480 -t0 \
        "-xcleargui 0; $view; skylight $r $g $b; calclight 1; genpvs 0; savecurrentmap; sleep 1000 [screenshot $map.bmp; quit]" \
        </dev/null | grep -E "generated|pvs|PVS|wrote map" || true
    cp "$home/packages/base/$map.ogz" "packages/base/$map.ogz"
    "$build/tool_mappicture" "$home/$map.bmp" "packages/base/$map.jpg"
done
