# Shared by the fuzz scripts that link the whole engine (sourced, not run).
# Builds every engine source with the sanitizers into $out/obj, rebuilding an
# object when its source or any header of the tree is newer, and sets
# fuzzobjs, fuzzlink (extra link flags) and fuzzlibs for the final link.
# Undefined behaviour ends a run as a crash does. Each target keeps its own
# log ($out/<target>.log) and findings ($out/findings/<target>/), so that
# scripts run side by side report their own figures; an object is written
# under a name of its own and renamed, so two scripts may build one $out.
# FUZZ_JOBS caps the parallel compiles (all processors by default).
# FUZZ_PARTIAL=1 skips sources that do not compile and links past what they
# would have defined (for a tree whose other parts are half written).
command -v clang++ >/dev/null || apt-get install -y clang >/dev/null
mkdir -p $out/obj $out/corpus $out/findings
export flags="-std=c++17 -g -O1 -fno-exceptions -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -I. -I/usr/include/SDL"
export out
# the newest header decides for every object: a changed header rebuilds all
export newestheader=$(ls -t $(find util engine fpsgame rpggame -name '*.h') | head -n 1)
fuzzsrcs=$(ls util/*.cpp $(find engine fpsgame -name '*.cpp' ! -name main.cpp) rpggame/*.cpp 2>/dev/null || true)
compile() {
    obj=$out/obj/$(echo "$1" | tr / _).o
    if [ ! -f "$obj" ] || [ "$1" -nt "$obj" ] || [ "$newestheader" -nt "$obj" ]; then
        clang++ $flags -c "$1" -o "$obj.$$" 2>$obj.log && mv -f "$obj.$$" "$obj" || { rm -f "$obj" "$obj.$$"; echo "failed: $1"; }
    fi
}
export -f compile
# the compile log of this run only, for a script beside it may build too
compilelog=$(mktemp "$out/compile.XXXXXX")
echo "$fuzzsrcs" | xargs -P "${FUZZ_JOBS:-$(nproc)}" -I{} bash -c 'compile {}' | tee $compilelog
fuzzlink=""
if [ -s $compilelog ]; then
    [ "$FUZZ_PARTIAL" = 1 ] || { echo "sources failed to compile"; exit 1; }
    fuzzlink="-Wl,--unresolved-symbols=ignore-all"
fi
rm -f $compilelog
fuzzobjs=$(for s in $fuzzsrcs; do o=$out/obj/$(echo "$s" | tr / _).o; [ -f "$o" ] && echo "$o"; done)
fuzzlibs="-lSDL_image -lSDL_mixer -lSDL -lGLEW -lGLU -lGL -lz -lpng -lenet -lpthread -lrt"

# runfuzzer BINARY [CORPUS [OPTION...]]: runs it on the corpus ($out/corpus
# unless given) for $secs seconds and reports; later options override the
# defaults.  The paths are absolute, as a target may leave the working
# directory.  The readers print their refusals, so standard output is closed
# to keep it fast.  The log is $out/<target>.log, the findings land in
# $out/findings/<target>/.
runfuzzer() {
    local bin=$1 corpus=${2:-$out/corpus} top name before
    shift; [ $# -gt 0 ] && shift
    top=$(pwd)
    name=$(basename "$bin")
    mkdir -p $out/findings/$name
    before=$(ls $out/findings/$name | wc -l)
    "$bin" -max_total_time=$secs -close_fd_mask=1 -print_final_stats=1 -max_len=65536 -rss_limit_mb=2048 -timeout=10 "$@" \
        -artifact_prefix=$top/$out/findings/$name/ $top/$corpus > $out/$name.log 2>&1 || true
    grep -E "^#[0-9]+ +DONE|ERROR|SUMMARY|Done [0-9]+ runs|number_of_executed_units" $out/$name.log || tail -5 $out/$name.log
    echo "$name findings: $(($(ls $out/findings/$name | wc -l) - before)) new, $(ls $out/findings/$name | wc -l) in $out/findings/$name"
}
