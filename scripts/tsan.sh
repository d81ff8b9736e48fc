#!/usr/bin/env bash
# Builds the audio layer and its tests under ThreadSanitizer (build-tsan/, apart from the
# main build) and runs them; any data race the sanitizer sees fails the run.
# Usage: scripts/tsan.sh [gtest filter]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=build-tsan
cmake -S tests/tsan -B "$BUILD" > /dev/null
cmake --build "$BUILD" -j"$(nproc)" > "$BUILD/build.log" 2>&1 || { cat "$BUILD/build.log"; exit 1; }
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
exec "$BUILD/test_audio_layer_tsan" --gtest_filter="${1:-*}"
