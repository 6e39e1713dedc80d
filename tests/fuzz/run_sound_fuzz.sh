#!/usr/bin/env bash
# Fuzzes our check of sound files with libFuzzer (Debian's clang) for a
# bounded time; what it lets through goes on to SDL_mixer on the dummy audio
# driver. Seeded with the game's own WAV samples and the kept cases
# (tests/fuzz/cases/fuzz_soundfile/).
# Usage: tests/fuzz/run_sound_fuzz.sh [seconds, default 60]
# Findings land in build-fuzz/fuzz_soundfile-*; each is a bug to fix and to
# keep as a case in tests/sound/test_soundfile.cpp.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
if ! command -v clang++ >/dev/null; then
    echo "clang++ is missing: apt-get install -y clang" >&2
    exit 2
fi
out=${FUZZ_BUILD:-build-fuzz}
mkdir -p "$out"
flags="-std=c++17 -g -O1 -fno-exceptions -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -I. $(pkg-config --cflags sdl SDL_mixer)"
target=fuzz_soundfile
# shellcheck disable=SC2086
clang++ $flags tests/fuzz/$target.cc engine/sound/soundfile.cpp -lSDL_mixer -lSDL -o "$out/$target"
cases=tests/fuzz/cases/$target
corpus=$out/corpus_$target
mkdir -p "$corpus"
for f in packages/sounds/*/*.wav; do
    cp "$f" "$corpus/$(basename "$(dirname "$f")")_$(basename "$f")"
done
export SDL_AUDIODRIVER=dummy
"$out/$target" "$cases"/* >"$out/$target.cases.log" 2>&1 || { echo "kept case fails: see $out/$target.cases.log"; exit 1; }
if ! "$out/$target" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -timeout=10 \
        -artifact_prefix="$out/$target-" "$corpus" "$cases" >"$out/$target.log" 2>&1; then
    echo "finding: see $out/$target.log and $out/$target-*"
    exit 1
fi
grep -E "^#[0-9]+ +DONE|Done [0-9]+ runs" "$out/$target.log" || tail -n 1 "$out/$target.log"
