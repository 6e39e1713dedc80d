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
. tests/fuzz/fuzztarget.sh
# shellcheck disable=SC2086
clang++ $targetflags $(pkg-config --cflags sdl SDL_mixer) tests/fuzz/fuzz_soundfile.cc engine/sound/soundfile.cpp \
    -lSDL_mixer -lSDL -o "$out/fuzz_soundfile"
mkdir -p "$out/corpus_fuzz_soundfile"
for f in packages/sounds/*/*.wav; do
    cp "$f" "$out/corpus_fuzz_soundfile/$(basename "$(dirname "$f")")_$(basename "$f")"
done
export SDL_AUDIODRIVER=dummy
runtarget fuzz_soundfile "$seconds" -max_len=65536 -rss_limit_mb=2048 -timeout=10
