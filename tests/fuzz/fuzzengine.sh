# Shared by the fuzz scripts that link the whole engine (sourced, not run).
# Builds every engine source with the sanitizers into $out/obj, rebuilding an
# object when its source or any header of the tree is newer, and sets
# fuzzobjs, fuzzlink (extra link flags) and fuzzlibs for the final link.
# FUZZ_JOBS caps the parallel compiles (all processors by default).
# FUZZ_PARTIAL=1 skips sources that do not compile and links past what they
# would have defined (for a tree whose other parts are half written).
command -v clang++ >/dev/null || apt-get install -y clang >/dev/null
mkdir -p $out/obj $out/corpus $out/findings
export flags="-std=c++17 -g -O1 -fno-exceptions -fsanitize=fuzzer-no-link,address,undefined -I. -I/usr/include/SDL"
export out
# the newest header decides for every object: a changed header rebuilds all
export newestheader=$(ls -t $(find util engine fpsgame rpggame -name '*.h') | head -n 1)
fuzzsrcs=$(ls util/*.cpp $(find engine fpsgame -name '*.cpp' ! -name main.cpp) rpggame/*.cpp 2>/dev/null || true)
compile() {
    obj=$out/obj/$(echo "$1" | tr / _).o
    if [ ! -f "$obj" ] || [ "$1" -nt "$obj" ] || [ "$newestheader" -nt "$obj" ]; then
        clang++ $flags -c "$1" -o "$obj" 2>$obj.log || { rm -f "$obj"; echo "failed: $1"; }
    fi
}
export -f compile
echo "$fuzzsrcs" | xargs -P "${FUZZ_JOBS:-$(nproc)}" -I{} bash -c 'compile {}' | tee $out/compile.log
fuzzlink=""
if [ -s $out/compile.log ]; then
    [ "$FUZZ_PARTIAL" = 1 ] || { echo "sources failed to compile"; exit 1; }
    fuzzlink="-Wl,--unresolved-symbols=ignore-all"
fi
fuzzobjs=$(for s in $fuzzsrcs; do o=$out/obj/$(echo "$s" | tr / _).o; [ -f "$o" ] && echo "$o"; done)
fuzzlibs="-lSDL_image -lSDL_mixer -lSDL -lGLEW -lGLU -lGL -lz -lpng -lenet -lpthread -lrt"

# runfuzzer BINARY [CORPUS [OPTION...]]: runs it on the corpus ($out/corpus
# unless given) for $secs seconds and reports; later options override the
# defaults.  The paths are absolute, as a target may leave the working
# directory.  The readers print their refusals, so standard output is closed
# to keep it fast.
runfuzzer() {
    local bin=$1 corpus=${2:-$out/corpus} top
    shift; [ $# -gt 0 ] && shift
    top=$(pwd)
    "$bin" -max_total_time=$secs -close_fd_mask=1 -max_len=65536 -rss_limit_mb=2048 -timeout=10 "$@" \
        -artifact_prefix=$top/$out/findings/ $top/$corpus > $out/fuzz.log 2>&1 || true
    grep -E "^#[0-9]+ +DONE|ERROR|SUMMARY|Done [0-9]+ runs" $out/fuzz.log || tail -5 $out/fuzz.log
    echo "findings: $(ls $out/findings | wc -l)"
}
