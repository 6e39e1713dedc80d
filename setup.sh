#!/usr/bin/env bash
# Installs what is missing (Debian packages), builds, and then plays or tests.
#   ./setup.sh play     build and start the game on the bundled default map
#   ./setup.sh test     build and run every test (unit and end-to-end under Xvfb)
#   ./setup.sh build    only install and build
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

build() {
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build -j"$jobs"
}

# the test run's Xvfbs, started here once: several xvfb-run -a started at once race
# for displays. Each game window grabs the input, which makes another window of the
# same server wait for it, so the tests' games are spread over a few servers.
start_xvfbs() {
    local count=4 i fifo num pids="" displays=""
    for i in $(seq "$count"); do
        fifo=$(mktemp -u)
        mkfifo "$fifo"
        Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
        pids="$pids $!"
        num=""
        read -r -t 30 num <"$fifo" || true
        rm -f "$fifo"
        if [ -z "$num" ]; then
            echo "could not start Xvfb" >&2
            kill $pids 2>/dev/null || true
            exit 1
        fi
        displays="$displays :$num"
    done
    xvfb_pids=$pids
    trap 'kill $xvfb_pids 2>/dev/null || true' EXIT
    export TM_DISPLAYS="${displays# }"
    export DISPLAY="${TM_DISPLAYS%% *}"
}

case "$what" in
    build)
        install_missing
        build
        ;;
    test)
        install_missing
        build
        start_xvfbs
        export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
        ctest --test-dir build -j"$jobs" --output-on-failure --timeout 600 "$@"
        ;;
    play)
        install_missing
        build
        if [ -z "${DISPLAY:-}" ]; then
            echo "no display: running without a visible window (under Xvfb)"
            exec xvfb-run -a -s "-screen 0 1024x768x24" build/tormaquelin "$@"
        fi
        exec build/tormaquelin "$@"
        ;;
    *)
        echo "usage: $0 play|test|build" >&2
        exit 2
        ;;
esac
