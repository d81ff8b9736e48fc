#!/bin/sh
# Whole-show export figures: vandrel-export renders the 87-second show at 1280x720 and 60 fps
# into an MP4 file, and its summary gives the seconds taken, the multiple of real time and the
# split between drawing, reading back and encoding. The load average before and after shows how
# busy the machine was besides.
#
#   bench/export_show.sh [BUILD_DIR] [RUNS]
#
# BUILD_DIR is a Release build that has vandrel-export (default build-bench); RUNS how many
# exports to make (default 1). The video goes to a temporary folder and is removed.
set -eu
build=${1:-build-bench}
runs=${2:-1}
program="$build/vandrel-export"
if [ ! -x "$program" ]; then
  echo "no $program: build it with cmake --build $build --target vandrel-export" >&2
  exit 1
fi
out=$(mktemp -d /tmp/vandrel-export-bench-XXXXXX)
trap 'rm -rf "$out"' EXIT
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
i=1
while [ "$i" -le "$runs" ]; do
  echo "run $i: load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
  (cd "$build" && LP_NUM_THREADS=${LP_NUM_THREADS:-2} ./vandrel-export --resolution 1280x720 --fps 60 \
    --output "$out/show.mp4" 2>/dev/null) | grep -a -E '^(Exported|Time spent|Processor time)'
  echo "run $i: load average after: $(cut -d' ' -f1-3 /proc/loadavg); file: $(stat -c %s "$out/show.mp4") bytes"
  i=$((i + 1))
done
