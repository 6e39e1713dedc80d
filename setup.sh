#!/usr/bin/env bash
# Installs what is missing (Debian packages), builds, and then plays or tests.
#   ./setup.sh play     build the game and start it on the bundled default map, with
#                       the home directory ~/.tormaquelin (options after play go to it)
#   ./setup.sh test     build and run every test (unit and end-to-end under Xvfb)
#   ./setup.sh build    only install and build everything
set -euo pipefail
cd "$(dirname "$0")"
what=${1:-play}
shift || true

packages="cmake g++ make pkg-config libgtest-dev libsdl1.2-dev libsdl-image1.2-dev libsdl-mixer1.2-dev
libenet-dev zlib1g-dev libglew-dev libpng-dev libjpeg62-turbo-dev libglu1-mesa-dev libgl1-mesa-dri xvfb xauth"

install_missing() {
    local missing=()
    for p in $packages; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

jobs=$(nproc 2>/dev/null || echo 4)

# the targets to build, every one when none is named
build() {
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    local targets=()
    for t in "$@"; do targets+=(--target "$t"); done
    cmake --build build -j"$jobs" "${targets[@]}"
}

case "$what" in
    build)
        install_missing
        build
        ;;
    test)
        install_missing
        build
        # every test process starts an Xvfb of its own
        unset DISPLAY
        export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
        ctest --test-dir build -j"$jobs" --output-on-failure --timeout 600 "$@"
        ;;
    play)
        install_missing
        # the bundled data is made already: playing needs only the game
        build tormaquelin
        # everything the game writes goes to the home directory, none into the checkout
        home="$HOME/.tormaquelin"
        mkdir -p "$home"
        if [ -z "${DISPLAY:-}" ]; then
            echo "no display: running without a visible window (under Xvfb)"
            exec xvfb-run -a -s "-screen 0 1024x768x24" build/tormaquelin "-q$home" "$@"
        fi
        exec build/tormaquelin "-q$home" "$@"
        ;;
    *)
        echo "usage: $0 play|test|build" >&2
        exit 2
        ;;
esac
