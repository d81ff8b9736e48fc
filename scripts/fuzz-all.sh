#!/usr/bin/env bash
# Builds the fuzz targets and runs each for a short, fixed time (FUZZ_SECONDS, 20 by default)
# from its seeds and kept crash inputs, under AddressSanitizer and UndefinedBehaviorSanitizer.
# Exits non-zero if any target finds a crash, a leak or a hang; the input is in
# build-fuzz/crashes/<target>/.
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD=build-fuzz
seconds=${FUZZ_SECONDS:-20}
scripts/fuzz-build.sh "$BUILD" || exit 1
failed=()
passed=0
for binary in "$BUILD"/fuzz_*; do
  [ -x "$binary" ] || continue
  target=${binary##*/fuzz_}
  log="$BUILD/fuzz-$target.log"
  if scripts/fuzz.sh "$target" "$seconds" > "$log" 2>&1; then
    passed=$((passed + 1))
    echo "fuzz $target: $(grep -E '^#[0-9]+.*DONE' "$log" | tail -1 | sed 's/^#\([0-9]*\)[[:space:]]*DONE[[:space:]]*/\1 runs, /')"
  else
    failed+=("$target")
    echo "fuzz $target: FAILED"
    tail -n 60 "$log"
  fi
done
echo "fuzz: ${passed} passed, ${#failed[@]} failed"
[ ${#failed[@]} -eq 0 ]
