#!/usr/bin/env bash
# Quick start: installs what is missing, builds (Release) the show, the programs beside it
# (vandrel-draw, vandrel-filters, vandrel-export) and the show's data, and plays the show.
# Switches pass through: ./run.sh --noMenu --muteSound
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh run
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVANDREL_TESTS=OFF -DVANDREL_BENCH=OFF > /dev/null
cmake --build build -j"$(nproc)" --target vandrel vandrel-draw vandrel-filters vandrel-export show_data
exec ./scripts/play.sh build "$@"
