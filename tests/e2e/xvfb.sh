#!/usr/bin/env bash
# Starts or stops one Xvfb for a benchmark script's runs. With $DISPLAY already
# set, does nothing.
#   xvfb.sh start STATEFILE | xvfb.sh stop STATEFILE
set -u
state=$2
case "$1" in
    start)
        rm -f "$state"
        [ -n "${DISPLAY:-}" ] && exit 0
        fifo=$(mktemp -u)
        mkfifo "$fifo"
        setsid Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 < /dev/null &
        pid=$!
        num=""
        read -r -t 30 num <"$fifo"
        rm -f "$fifo"
        [ -n "$num" ] || { echo "could not start Xvfb"; exit 1; }
        echo ":$num $pid" >"$state"
        echo "Xvfb on :$num"
        ;;
    stop)
        if [ -f "$state" ]; then
            read -r disp pid <"$state"
            kill "$pid" 2>/dev/null
            rm -f "$state"
        fi
        exit 0
        ;;
esac
