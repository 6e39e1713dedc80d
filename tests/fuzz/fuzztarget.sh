# Shared by the fuzz scripts that build a target from a few sources (sourced,
# not run): checks for clang, sets $out and $targetflags, and runs a target
# with runtarget.
if ! command -v clang++ >/dev/null; then
    echo "clang++ is missing: apt-get install -y clang" >&2
    exit 2
fi
out=${FUZZ_BUILD:-build-fuzz}
mkdir -p "$out"
targetflags="-std=c++17 -g -O1 -fno-exceptions -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I."

# runtarget TARGET SECONDS [OPTION...]: runs the kept cases of
# tests/fuzz/cases/TARGET first (each must pass as it is), then fuzzes for the
# given seconds from $out/corpus_TARGET and the kept cases. Returns 1 on a
# finding, which lands in $out/TARGET-*.
runtarget() {
    local target=$1 seconds=$2
    shift 2
    local cases=tests/fuzz/cases/$target corpus=$out/corpus_$target
    mkdir -p "$cases" "$corpus"
    if ls "$cases"/* >/dev/null 2>&1; then
        "$out/$target" "$cases"/* >"$out/$target.cases.log" 2>&1 || { echo "kept case fails: see $out/$target.cases.log"; return 1; }
    fi
    if ! "$out/$target" -max_total_time="$seconds" "$@" -artifact_prefix="$out/$target-" \
            "$corpus" "$cases" >"$out/$target.log" 2>&1; then
        echo "finding: see $out/$target.log and $out/$target-*"
        return 1
    fi
    grep -E "^#[0-9]+ +DONE|Done [0-9]+ runs" "$out/$target.log" || tail -n 1 "$out/$target.log"
}
