#!/bin/bash
# Live shader figures: a copy of the template, built against the engine installed from a Release
# build, plays with --live (held at its end) while this script saves a one-number change in its
# data/shader.frag RUNS times. For each save: the time from the save to the note "Shader
# 'data/shader.frag' built again.", which the program writes in the frame that draws with the new
# shader, before that frame's scenes. Median, least and most are printed.
#
#   xvfb-run -a -s "-screen 0 1920x1080x24" bench/live_shader.sh [BUILD_DIR] [RUNS]
#
# BUILD_DIR is a Release build of the engine (default build-bench); RUNS defaults to 20.
set -eu
build=$(cd "${1:-build-bench}" && pwd)
runs=${2:-20}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d /tmp/vandrel-shader-bench-XXXXXX)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT

source "$source_dir/bench/template_copy.sh"

median() { sort -n | awk '{ v[NR] = $1 } END { m = int((NR + 1) / 2); print (NR % 2) ? v[m] : (v[m] + v[m + 1]) / 2 }'; }
now_us() { echo $(( $(date +%s%N) / 1000 )); }
count() { grep -c "built again" "$work/log" || true; }

# From the copy's folder, so its data/shader.frag is the one read and watched.
cd "$work/show"
LC_ALL=C ./build/myshow --live --noMenu --muteSound --changePosition 0:05 >"$work/log" 2>&1 &
pid=$!
until grep -q "Demo started" "$work/log"; do sleep 0.05; done
sleep 1
: >"$work/total"
for i in $(seq 1 "$runs"); do
  before=$(count)
  speed=$([ $((i % 2)) -eq 0 ] && echo 3.0 || echo 4.0)
  start=$(now_us)
  sed -i "s/sceneTime \* [0-9.]*)/sceneTime * $speed)/" data/shader.frag
  until [ "$(count)" -gt "$before" ]; do sleep 0.001; done
  echo $(( ($(now_us) - start) / 100 )) | awk '{ printf "%.1f\n", $1 / 10 }' >>"$work/total"
  sleep 0.3
done
kill "$pid"
wait "$pid" 2>/dev/null || true
pid=
echo "save to the new shader's frame (ms), median of $runs: $(median <"$work/total")   [$(sort -n "$work/total" | tr '\n' ' ')]"
