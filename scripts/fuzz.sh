#!/usr/bin/env bash
# Runs one fuzz target for as long as asked: scripts/fuzz.sh <target> <seconds> [libFuzzer options]
# Targets: png, expr, timestring, spline, drawing, music, synctrack, syncproto (each
# fuzz/targets/fuzz_<target>.cpp).
# Builds build-fuzz/ with clang-14 first. New inputs go to build-fuzz/corpus/<target>/ (the
# seeds in fuzz/corpus/<target>/ and the kept crash inputs in fuzz/regressions/<target>/ are
# read, never written); a crash input lands in build-fuzz/crashes/<target>/ and the run fails.
# Keep such an input as a regression case by copying it into fuzz/regressions/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 2 ]; then
  echo "usage: scripts/fuzz.sh <target> <seconds> [libFuzzer options]" >&2
  exit 2
fi
target=$1
seconds=$2
shift 2
BUILD=build-fuzz
# (fuzz-all.sh builds once and says so, for the targets it runs side by side)
[ -n "${FUZZ_BUILT:-}" ] || scripts/fuzz-build.sh "$BUILD"
binary="$BUILD/fuzz_$target"
if [ ! -x "$binary" ]; then
  echo "no fuzz target '$target' (have: $(cd "$BUILD" && ls fuzz_* 2>/dev/null | sed 's/^fuzz_//' | tr '\n' ' '))" >&2
  exit 2
fi
mkdir -p "$BUILD/corpus/$target" "$BUILD/crashes/$target"
inputs=("$BUILD/corpus/$target")
for dir in "fuzz/corpus/$target" "fuzz/regressions/$target"; do
  [ -d "$dir" ] && inputs+=("$dir")
done
options=(-max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 -print_final_stats=1
  -close_fd_mask=3 -artifact_prefix="$BUILD/crashes/$target/")
[ -f "fuzz/dict/$target.dict" ] && options+=(-dict="fuzz/dict/$target.dict")
# Leaks of a system library the target reaches, each named and explained in its file. The
# libraries have no frame pointers: the slow unwinder finds their frames, which the suppressions
# name, so a leak of the engine's own still shows.
if [ -f "fuzz/lsan/$target.supp" ]; then
  export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan/$target.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
  export ASAN_OPTIONS="fast_unwind_on_malloc=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
fi
echo "fuzzing $target for $seconds s from ${inputs[*]}"
exec "$binary" "${options[@]}" "$@" "${inputs[@]}"
