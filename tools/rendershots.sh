#!/usr/bin/env bash
# Shots of the bundled maps on the three render paths, and a byte-for-byte
# comparison of two such sets, so that a change meant to draw nothing new can
# show it drew nothing new.  Each shot is a game of its own under a private
# Xvfb, paused from its first frame so the clock stays at zero: items, water
# and particles stand still and a shot comes out the same run after run.  A
# menu whose script counts the frames it is built in presses F9 on the
# thirtieth, and F9 takes the shot of the frame just drawn.  The menu stands
# in the world far ahead, where it is small or behind a wall.
#   tools/rendershots.sh take DIR [build dir]   the set, as DIR/<path>-<map>-<view>.bmp
#   tools/rendershots.sh compare BEFORE AFTER   each shot of BEFORE against AFTER; status 1 on any difference
set -euo pipefail
cd "$(dirname "$0")/.."

paths=(fixed assembly glsl)
# map and game module
maps=(
    "arena fps" "flagrun fps" "metl4 fps" "outposts fps"
    "splevel fps" "spmonsters fps" "spmovables fps" "rpg_01 rpg"
)
# play: the start spot with the HUD and the weapon; edit: the same in edit mode
views=(play edit)

take()
{
    local dir=$1 build=${2:-build}
    [ -x "$build/tormaquelin" ] || { echo "no game at $build/tormaquelin"; exit 1; }
    mkdir -p "$dir"
    local home
    home=$(mktemp -d)
    Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp -noreset 5>"$home/display" >/dev/null 2>&1 &
    local xvfb=$!
    trap "kill $xvfb; rm -rf '$home'" EXIT
    for _ in $(seq 50); do [ -s "$home/display" ] && break; sleep 0.1; done
    export DISPLAY=:$(cat "$home/display")
    local ticker="frames = (+ \$frames 1); if (= \$frames 60) [pushkeyevent 290 1 0]"
    local path entry map module view
    for path in "${paths[@]}"; do
        local args=() env=()
        [ "$path" != fixed ] && args+=(-f1)
        [ "$path" = assembly ] && env+=("MESA_EXTENSION_OVERRIDE=-GL_ARB_vertex_shader -GL_ARB_fragment_shader")
        for entry in "${maps[@]}"; do
            read -r map module <<<"$entry"
            for view in "${views[@]}"; do
                local name="$path-$map-$view" mode=""
                [ "$view" = edit ] && mode="edittoggle; "
                rm -rf "$home/game"
                mkdir "$home/game"
                env "${env[@]}" SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=x11 timeout 120 "$build/tormaquelin" -q"$home/game" \
                    -g"$module" -l"$map" -w640 -h480 -t0 "${args[@]}" \
                    "-xcleargui 0; consize 0; hidestats 1; paused 1; gui2d 0; menudistance 256; menuautoclose 4096; ${mode}frames = 0; bind F9 [screenshot shot.bmp; quit]; newgui rendershotticker [$ticker]; showgui rendershotticker" \
                    </dev/null >"$home/out.txt" 2>&1 || true
                if [ -f "$home/game/shot.bmp" ]; then
                    cp "$home/game/shot.bmp" "$dir/$name.bmp"
                    echo "$name"
                else
                    echo "$name: no shot"
                    tail -5 "$home/out.txt"
                fi
            done
        done
    done
}

# the pixels two BMP pictures of one size differ in, 3 bytes a pixel after the header
differentpixels()
{
    local offset
    offset=$(od -An -tu4 -j10 -N4 "$1" | tr -d ' ')
    cmp -l "$1" "$2" 2>/dev/null | awk -v o="$offset" '$1 > o { print int(($1 - 1 - o) / 3) }' | uniq | wc -l
}

compare()
{
    local before=$1 after=$2 failed=0 same=0 shot name
    for shot in "$before"/*.bmp; do
        name=$(basename "$shot")
        if [ ! -f "$after/$name" ]; then
            echo "$name: missing from $after"
            failed=1
        elif cmp -s "$shot" "$after/$name"; then
            same=$((same + 1))
        elif [ "$(stat -c %s "$shot")" != "$(stat -c %s "$after/$name")" ]; then
            echo "$name: another size"
            failed=1
        else
            echo "$name: $(differentpixels "$shot" "$after/$name") pixels differ"
            failed=1
        fi
    done
    for shot in "$after"/*.bmp; do
        [ -f "$before/$(basename "$shot")" ] || { echo "$(basename "$shot"): not in $before"; failed=1; }
    done
    echo "$same shots alike"
    return $failed
}

case "${1:-}" in
    take) take "${2:?take DIR [build dir]}" "${3:-build}" ;;
    compare) compare "${2:?compare BEFORE AFTER}" "${3:?compare BEFORE AFTER}" ;;
    *) echo "usage: $0 take DIR [build dir] | compare BEFORE AFTER"; exit 2 ;;
esac
