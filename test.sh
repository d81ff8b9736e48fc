#!/usr/bin/env bash
# Installs what is missing, builds every test with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs them all through CTest on one virtual display; then the
# audio layer under ThreadSanitizer and a short run of every fuzz target.
# Arguments go to ctest (./test.sh -R Slideshow) and then only the CTest run is made.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh test
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DVANDREL_SANITIZE=ON -DVANDREL_TESTS=ON -DVANDREL_BENCH=OFF > /dev/null
cmake --build build-test -j"$(nproc)"

if [ $# -eq 0 ]; then
  status=0
  ./scripts/tsan.sh || status=1
  ./scripts/fuzz-all.sh || status=1
  [ $status -eq 0 ] || { echo "ThreadSanitizer or fuzzing failed"; exit 1; }
fi

cd build-test
# No sound card on test machines: SDL's dummy driver consumes audio at the real-time rate.
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
export LP_NUM_THREADS=2
exec xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure -j2 "$@"
