# Sourced by the run scripts of the benchmarks that open windows: without a
# display, an Xvfb of their own, which the caller's EXIT trap stops through
# $xvfb; SDL set for X11 and no sound either way.
xvfb=""
if [ -z "${DISPLAY:-}" ]; then
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
    xvfb=$!
    read -r num <"$fifo"
    rm -f "$fifo"
    export DISPLAY=:$num
fi
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
