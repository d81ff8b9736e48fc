#!/usr/bin/env bash
# Builds the fuzz targets and runs each for a short, fixed time (FUZZ_SECONDS, 20 by default),
# as many at a time as there are cores, from its seeds and kept crash inputs, under AddressSanitizer and UndefinedBehaviorSanitizer.
# Exits non-zero if any target finds a crash, a leak or a hang; the input is in
# build-fuzz/crashes/<target>/.
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD=build-fuzz
seconds=${FUZZ_SECONDS:-20}
scripts/fuzz-build.sh "$BUILD" || exit 1
export FUZZ_BUILT=1
failed=()
passed=0
targets=()
for binary in "$BUILD"/fuzz_*; do
  [ -x "$binary" ] || continue
  targets+=("${binary##*/fuzz_}")
done
# As many targets at a time as there are cores: each runs for a fixed time, so the whole run
# takes that time once per batch rather than once per target.
jobs=$(nproc)
for ((first = 0; first < ${#targets[@]}; first += jobs)); do
  batch=("${targets[@]:first:jobs}")
  pids=()
  for target in "${batch[@]}"; do
    scripts/fuzz.sh "$target" "$seconds" > "$BUILD/fuzz-$target.log" 2>&1 &
    pids+=($!)
  done
  for i in "${!batch[@]}"; do
    target=${batch[$i]}
    log="$BUILD/fuzz-$target.log"
    if wait "${pids[$i]}"; then
      passed=$((passed + 1))
      echo "fuzz $target: $(grep -E '^#[0-9]+.*DONE' "$log" | tail -1 | sed 's/^#\([0-9]*\)[[:space:]]*DONE[[:space:]]*/\1 runs, /')"
    else
      failed+=("$target")
      echo "fuzz $target: FAILED"
      tail -n 60 "$log"
    fi
  done
done
echo "fuzz: ${passed} passed, ${#failed[@]} failed"
[ ${#failed[@]} -eq 0 ]
