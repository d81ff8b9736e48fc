#!/bin/bash
# Live code in the programs of a Release build: the shipped show's stall at a swap, and the
# filter showcase's resident memory over many swaps (every swap runs every filter's deinit and
# init, so each filter's resources are made and freed again).
#
#   xvfb-run -a -s "-screen 0 1920x1080x24" bench/live_swaps.sh [BUILD_DIR] [STALL_RUNS] [MEMORY_SWAPS]
#
# Each run saves a source again unchanged (a copy renamed over it, as editors save), waits for the
# swap's note and reads the program's own split (VANDREL_LIVE_TIMING). BUILD_DIR defaults to
# build-bench, STALL_RUNS to 10, MEMORY_SWAPS to 100. The sources are left as they were.
set -eu
build=$(cd "${1:-build-bench}" && pwd)
stallRuns=${2:-10}
memorySwaps=${3:-100}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d /tmp/vandrel-live-swaps-XXXXXX)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT

cmake --build "$build" --target vandrel vandrel_live vandrel-filters vandrel-filters_live show_data >/dev/null

median() { sort -n | awk '{ v[NR] = $1 } END { m = int((NR + 1) / 2); print (NR % 2) ? v[m] : (v[m] + v[m + 1]) / 2 }'; }
count() { grep -c "new code swapped in" "$work/log" || true; }
resave() { cp -p "$1" "$1.resave~" && mv "$1.resave~" "$1"; }
rss() { awk '/^VmRSS/ { print int($2 / 1024) }' "/proc/$pid/status"; }
play() {
  : >"$work/log"
  (cd "$build" && VANDREL_LIVE_TIMING=1 LC_ALL=C exec "$@" >"$work/log" 2>&1) &
  pid=$!
  until grep -q "Demo started" "$work/log"; do sleep 0.05; done
  sleep 1
}
swapOnce() {
  local before
  before=$(count)
  resave "$1"
  until [ "$(count)" -gt "$before" ]; do sleep 0.01; done
}
stop() { kill "$pid"; wait "$pid" 2>/dev/null || true; pid=; }

# The shipped show at 0:35 (the fifth picture's period), the slideshow's 20 pictures loaded again
# at every swap.
play ./vandrel --live --noMenu --muteSound --changePosition 0:35
for i in $(seq 1 "$stallRuns"); do swapOnce "$source_dir/effects/amiga.cpp"; sleep 0.3; done
stop
echo "shipped show, swap stall (ms), median of $stallRuns: $(sed -n 's/.*swap \([0-9.]*\) ms.*/\1/p' "$work/log" | median)   [$(sed -n 's/.*swap \([0-9.]*\) ms.*/\1/p' "$work/log" | sort -n | tr '\n' ' ')]"

# The filter showcase, resident memory after 0, 10, 20 ... swaps.
play ./vandrel-filters --live --noMenu --muteSound --changePosition 0:33
line="filter showcase, resident MB after swaps:"
line="$line 0:$(rss)"
for i in $(seq 1 "$memorySwaps"); do
  swapOnce "$source_dir/programs/filters/showcase.cpp"
  if [ $((i % 10)) -eq 0 ]; then line="$line $i:$(rss)"; fi
done
stop
echo "$line"
echo "  swap stall (ms), median of $memorySwaps: $(sed -n 's/.*swap \([0-9.]*\) ms.*/\1/p' "$work/log" | median)"
