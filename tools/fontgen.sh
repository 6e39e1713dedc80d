#!/usr/bin/env bash
# Builds the font generator with FreeType and libpng (it is not part of the
# CMake build, which does not link FreeType) and writes data/font.png and
# data/font.cfg.  Run from anywhere: tools/fontgen.sh [font.ttf [pixels [dir]]]
# Needs the Debian packages libfreetype-dev, libpng-dev and fonts-dejavu-core.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -O2 -std=c++17 -Wall -o "$work/fontgen" tools/fontgen.cc $(pkg-config --cflags --libs freetype2 libpng)
"$work/fontgen" "$@"
