#!/bin/bash
# Start-up of a release against the same show read from data/: the time from starting the
# program to its "Demo started." line, which the first frame follows at once (the loading bar,
# every picture decoded, the music loaded and analysed). The packed release runs from its
# unpacked folder in an empty working folder, so every file comes from its pack; the build's
# program runs beside the build's data/. The two alternate, RUNS times each; medians are printed,
# with the archive's size and the pack's.
#
#   xvfb-run -a -s "-screen 0 1920x1080x24" bench/release_start.sh [BUILD_DIR] [RUNS]
#
# BUILD_DIR is a Release build of the engine (default build); RUNS defaults to 10.
set -eu
build=$(cd "${1:-build}" && pwd)
runs=${2:-10}
work=$(mktemp -d /tmp/vandrel-release-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

cmake --build "$build" --target release | grep '^Release:'
archive="$build/release/vandrel-linux-x86_64.tar.gz"
tar -C "$work" -xzf "$archive"
mkdir "$work/run"

median() { sort -n | awk '{ v[NR] = $1 } END { m = int((NR + 1) / 2); print (NR % 2) ? v[m] : (v[m] + v[m + 1]) / 2 }'; }

# Milliseconds from the start to the "Demo started." line; the show ends right after it.
startup() {
  local dir=$1 program=$2 start
  start=$(date +%s%N)
  (cd "$dir" && SDL_AUDIODRIVER=dummy LP_NUM_THREADS=2 "$program" --noMenu --changePosition 1:26.5 2>/dev/null) |
    while IFS= read -r line; do
      if [ "$line" = "Demo started." ]; then echo $(( ($(date +%s%N) - start) / 1000000 )); fi
    done
}

: >"$work/packed"
: >"$work/files"
for i in $(seq 1 "$runs"); do
  startup "$work/run" "$work/vandrel/vandrel" >>"$work/packed"
  startup "$build" "$build/vandrel" >>"$work/files"
done
packed=$(median <"$work/packed")
files=$(median <"$work/files")
echo "first frame, packed release: $packed ms (median of $runs)"
echo "first frame, from data/:     $files ms (median of $runs)"
awk -v p="$packed" -v f="$files" 'BEGIN { printf "packed / data/: %.3f\n", p / f }'
program_bytes=$(stat -c %s "$work/vandrel/vandrel")
data_bytes=$(find "$build/data" -type f ! -name '.*' -printf '%s\n' | awk '{ s += $1 } END { print s }')
lib_bytes=$(du -sb "$work/vandrel/lib" | cut -f1)
echo "archive: $(stat -c %s "$archive") bytes; unpacked: program with pack $program_bytes bytes (data $data_bytes), lib/ $lib_bytes bytes"
