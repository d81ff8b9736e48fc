#!/bin/bash
# Live code figures: a copy of the template, built against the engine installed from a Release
# build, plays with --live while this script saves a one-line colour change in its title scene
# RUNS times. For each save: the time from the save to the swap's note (the new code draws in
# the frame right after it), and the program's own split (VANDREL_LIVE_TIMING): saves settling
# (the watcher's quiet wait), the build, the swap. Then a fault that fires a moment after its
# swap, saved twice, and the resident memory ten seconds on. Then the build's parts alone, each RUNS times:
# the build tool with nothing to do, the compiler on the scene, the linker. Medians are printed.
#
#   xvfb-run -a -s "-screen 0 1920x1080x24" bench/live_code.sh [BUILD_DIR] [RUNS]
#
# BUILD_DIR is a Release build of the engine (default build-bench); RUNS defaults to 10.
set -eu
build=$(cd "${1:-build-bench}" && pwd)
runs=${2:-10}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d /tmp/vandrel-live-bench-XXXXXX)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT

source "$source_dir/bench/template_copy.sh"

median() { sort -n | awk '{ v[NR] = $1 } END { m = int((NR + 1) / 2); print (NR % 2) ? v[m] : (v[m] + v[m + 1]) / 2 }'; }
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
count() { grep -c "$1" "$work/log" || true; }

cd "$work/show/build"
VANDREL_LIVE_TIMING=1 LC_ALL=C ./myshow --live --noMenu --muteSound --changePosition 0:05 >"$work/log" 2>&1 &
pid=$!
until grep -q "Live: watching" "$work/log"; do sleep 0.05; done
sleep 1
: >"$work/total"
for i in $(seq 1 "$runs"); do
  before=$(count "new code swapped in")
  blue=$([ $((i % 2)) -eq 0 ] && echo 0.3f || echo 0.6f)
  start=$(now_ms)
  sed -i "s/glColor4f(0.1f, 0.1f, [0-9.]*f, 1.0f)/glColor4f(0.1f, 0.1f, $blue, 1.0f)/" "$work/show/title.cpp"
  until [ "$(count "new code swapped in")" -gt "$before" ]; do sleep 0.005; done
  echo $(( $(now_ms) - start )) >>"$work/total"
  sleep 0.5
done
# A fault that fires a moment after its swap, saved twice (each version faults in turn and is
# dropped), then ten seconds of the show on the good code: resident memory at the second fault's
# line and ten seconds later.
rss() { awk '/^VmRSS/ { print int($2 / 1024) }' "/proc/$pid/status"; }
crashes() { grep -c "crashed in its run callback" "$work/log" || true; }
for v in 1 2; do
  before=$(count "new code swapped in")
  perl -0pi -e "s/(void titleRun\(playerScene \*scene\)\n\{)/\$1\n    static int frames$v = 0;\n    if (++frames$v > 30) *(int *volatile)nullptr = $v;/" "$work/show/title.cpp"
  until [ "$(count "new code swapped in")" -gt "$before" ]; do sleep 0.005; done
done
until [ "$(crashes)" -ge 2 ]; do sleep 0.01; done
atFault=$(rss)
sleep 10
afterFault=$(rss)
laterCrashes=$(crashes)
kill "$pid"
wait "$pid" 2>/dev/null || true
pid=

timings=$(grep "Live timing:" "$work/log")
echo "save to swap (ms), median of $runs: $(median <"$work/total")   [$(sort -n "$work/total" | tr '\n' ' ')]"
echo "  saves settled (ms): $(sed -n 's/.*settled \([0-9]*\) ms.*/\1/p' <<<"$timings" | median)"
echo "  build (ms):         $(sed -n 's/.*build \([0-9]*\) ms.*/\1/p' <<<"$timings" | median)"
echo "  swap (ms):          $(sed -n 's/.*swap \([0-9.]*\) ms.*/\1/p' <<<"$timings" | median)"

echo "a fault that fires later, saved twice: $laterCrashes crash lines; resident $atFault MB at the second, $afterFault MB ten seconds later"

# The build's parts alone.
cd "$work/show/build"
compile=$(ninja -t commands myshow_live | grep -F 'title.cpp' | tail -n 1)
link=$(ninja -t commands myshow_live | tail -n 1)
: >"$work/noop"; : >"$work/compile"; : >"$work/link"
for i in $(seq 1 "$runs"); do
  start=$(now_ms); cmake --build . --target myshow_live >/dev/null; echo $(( $(now_ms) - start )) >>"$work/noop"
  start=$(now_ms); sh -c "$compile"; echo $(( $(now_ms) - start )) >>"$work/compile"
  start=$(now_ms); sh -c "$link"; echo $(( $(now_ms) - start )) >>"$work/link"
done
echo "build tool with nothing to do (ms): $(median <"$work/noop")"
echo "compiler, title.cpp (ms):           $(median <"$work/compile")"
echo "linker, the module (ms):            $(median <"$work/link")"
