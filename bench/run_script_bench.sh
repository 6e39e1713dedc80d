#!/bin/sh
# Times the script executor's two benchmark loops against tclsh 8.6 running the
# same loops at top level and inside a procedure (byte-compiled).  Every run is
# a process of its own and the runs are interleaved, ours then theirs, round
# after round, so a loaded machine slows all of them alike; each ratio is the
# median of the rounds' ratios, with its range.
#   bench/run_script_bench.sh [bench_script binary] [iterations] [rounds]
# Without a binary, bench_script is built with a release build in build-bench.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
bench=$1
n=${2:-1000000}
rounds=${3:-9}
if [ -z "$bench" ]; then
    cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$root/build-bench" -j8 --target bench_script >/dev/null
    bench=$root/build-bench/bench_script
fi
buildtype=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$(dirname "$bench")/CMakeCache.txt" 2>/dev/null || true)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# the same loops in tclsh: the arithmetic as a command call, the alias as a
# procedure; "top" runs the loop as the script itself, "proc" inside a procedure
tclloop() { # loop mode
    case $1 in
        assignment) init='set x 0'; body='set x [+ $x 1]'; check='$x' ;;
        aliascall) init='set y 0'; body='set y [inc $y]'; check='$y' ;;
    esac
    echo 'namespace path ::tcl::mathop'
    echo 'proc inc {a} {return [+ $a 1]}'
    echo "set n $n"
    if [ "$2" = top ]; then
        echo "$init"
        echo 'set t [clock microseconds]'
        echo "for {set i 0} {\$i < \$n} {incr i} {$body}"
        echo 'set ms [expr {([clock microseconds] - $t) / 1000.0}]'
        echo "set got $check"
    else
        echo "proc run {n} {$init; for {set i 0} {\$i < \$n} {incr i} {$body}; return $check}"
        echo 'set t [clock microseconds]'
        echo 'set got [run $n]'
        echo 'set ms [expr {([clock microseconds] - $t) / 1000.0}]'
    fi
    echo 'if {$got != $n} { puts "wrong result $got"; exit 1 }'
    echo 'puts $ms'
}

loops="assignment aliascall"
for loop in $loops; do
    for mode in top proc; do tclloop $loop $mode >"$work/$loop.$mode.tcl"; done
done

echo "script executor against tclsh $(echo 'puts [info patchlevel]' | tclsh), $n iterations, $rounds rounds, ${buildtype:-unknown} build"
r=0
while [ $r -lt "$rounds" ]; do
    for loop in $loops; do
        "$bench" "$n" $loop >"$work/$loop.line"
        awk -v l=$loop '$1 == l { print $2 }' "$work/$loop.line" >>"$work/$loop.ours"
        for mode in top proc; do tclsh <"$work/$loop.$mode.tcl" >>"$work/$loop.$mode"; done
    done
    r=$((r + 1))
done

# median and range of a column of figures
stats() {
    sort -g | awk '{ v[NR] = $1 } END { printf "%8.2f  (%.2f .. %.2f)", v[int((NR + 1) / 2)], v[1], v[NR] }'
}

echo
printf '%-10s  %-26s  %-26s  %-26s\n' loop "ours ms" "tclsh top level ms" "tclsh in a proc ms"
for loop in $loops; do
    printf '%-10s  %-26s  %-26s  %-26s\n' $loop "$(stats <"$work/$loop.ours")" "$(stats <"$work/$loop.top")" \
        "$(stats <"$work/$loop.proc")"
done
for loop in $loops; do
    awk -v l=$loop '$1 == l { for(i = 1; i < NF; i++) if($i == "allocations") print l ": " $(i + 1) " allocations in the measured pass of the last round" }' \
        "$work/$loop.line"
done
echo
printf '%-10s  %-26s  %-26s\n' loop "ours / tclsh top level" "ours / tclsh in a proc"
for loop in $loops; do
    for mode in top proc; do
        paste "$work/$loop.ours" "$work/$loop.$mode" | awk '{ print $1 / $2 }' | stats >"$work/$loop.$mode.ratio"
    done
    printf '%-10s  %-26s  %-26s\n' $loop "$(cat "$work/$loop.top.ratio")" "$(cat "$work/$loop.proc.ratio")"
done
