#!/bin/sh
# Times the script executor's two benchmark loops against the same loops in
# tclsh, run at top level, in the same run.
#   bench/run_script_bench.sh [bench_script binary] [iterations]
# Without a binary, bench_script is built with a release build in build-bench.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
bench=$1
n=${2:-1000000}
if [ -z "$bench" ]; then
    cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$root/build-bench" -j8 --target bench_script >/dev/null
    bench=$root/build-bench/bench_script
fi

ours=$("$bench" "$n")
echo "$ours"

# the same loops: a command call for the arithmetic, a procedure for the alias
theirs=$(tclsh <<TCL
namespace path ::tcl::mathop
set n $n
set x 0
set t [clock microseconds]
for {set i 0} {\$i < \$n} {incr i} {set x [+ \$x 1]}
puts "assignment [format %.1f [expr {([clock microseconds] - \$t) / 1000.0}]] \$x"
proc inc {a} {return [+ \$a 1]}
set y 0
set t [clock microseconds]
for {set i 0} {\$i < \$n} {incr i} {set y [inc \$y]}
puts "aliascall [format %.1f [expr {([clock microseconds] - \$t) / 1000.0}]] \$y"
TCL
)

echo
printf '%-10s  %12s  %12s  %8s\n' loop "ours ms" "tclsh ms" ratio
for loop in assignment aliascall; do
    a=$(echo "$ours" | awk -v l=$loop '$1 == l { print $2 }')
    b=$(echo "$theirs" | awk -v l=$loop '$1 == l { print $2 }')
    awk -v l=$loop -v a="$a" -v b="$b" 'BEGIN { printf "%-10s  %12.1f  %12.1f  %8.2f\n", l, a, b, a / b }'
done
