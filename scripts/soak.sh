#!/usr/bin/env bash
# Soak test, outside CI: plays the shipped show SOAK_RUNS times back to back (10 by default,
# each the whole 87 seconds unless SOAK_POSITION gives a start position), then the template
# show's scenes for SOAK_TEMPLATE_LENGTH (a time string, "10:00" by default), all built in
# Release in build-soak/. Reports each program's resident memory (VmRSS) a few seconds after its
# start, at its end and the median of its samples from then on, with its peak (VmHWM). Fails if
# the median of the show's last run exceeds that of its second run by more than 1 MB (1024 kB):
# like is compared with like, as one sample at the very end of a run may land before or after a
# release and say nothing of growth.
# Usage: scripts/soak.sh   (needs a display; runs on Xvfb when there is none)
#        scripts/soak.sh --compare SAMPLES_A SAMPLES_B   (files of VmRSS samples in kB, one a
#        line: prints both medians and the growth, fails past the limit)
set -euo pipefail
cd "$(dirname "$0")/.."
GROWTH_LIMIT_KB=1024

# The median of the numbers in a file, one a line (the lower middle one of an even count).
median() { sort -n "$1" | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)]; else print "?" }'; }

# Compares two runs' samples: prints the medians and the growth, fails past the limit.
compare() {
  local first last
  first=$(median "$1")
  last=$(median "$2")
  if [ "$first" = "?" ] || [ "$last" = "?" ]; then
    echo "no samples to compare"
    return 1
  fi
  local growth=$((last - first))
  echo "median VmRSS $first kB, then $last kB: growth $growth kB (limit $GROWTH_LIMIT_KB kB)"
  [ "$growth" -le "$GROWTH_LIMIT_KB" ]
}

if [ "${1:-}" = "--compare" ]; then
  compare "$2" "$3"
  exit
fi
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" "$0" "$@"
fi
BUILD=build-soak
RUNS=${SOAK_RUNS:-10}
POSITION=${SOAK_POSITION:-}
export SOAK_TEMPLATE_LENGTH=${SOAK_TEMPLATE_LENGTH:-10:00}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
export LP_NUM_THREADS=${LP_NUM_THREADS:-2}
START_SAMPLE=3   # seconds after the start: loading is over, the frame loop runs

cmake -S programs/soak -B "$BUILD" > /dev/null
cmake --build "$BUILD" -j"$(nproc)" --target vandrel soak_show_data soakTemplate soak_template_data > "$BUILD/build.log" 2>&1 ||
  { cat "$BUILD/build.log"; exit 1; }

field() { awk -v f="$1:" '$1 == f { print $2 }' "/proc/$2/status" 2>/dev/null || true; }

# Runs one program in a folder and prints "<rss at start> <rss at end> <hwm at end> <exit code>"
# (kB); every VmRSS sample from START_SAMPLE seconds on goes into the file samples (fifth
# argument, if given); with a sampling interval as fourth argument also logs a row every that
# many seconds.
measure() {
  local dir=$1 program=$2 args=$3 every=${4:-0} samples=${5:-/dev/null}
  : > "$samples"
  local start="" rss="" hwm="" began=$SECONDS next=$every
  (cd "$dir" && exec "$program" $args > /dev/null 2>&1) &
  local pid=$!
  while kill -0 "$pid" 2> /dev/null; do
    local now_rss now_hwm
    now_rss=$(field VmRSS "$pid")
    now_hwm=$(field VmHWM "$pid")
    if [ -n "$now_rss" ]; then
      rss=$now_rss
      hwm=$now_hwm
      local elapsed=$((SECONDS - began))
      if [ -z "$start" ] && [ "$elapsed" -ge "$START_SAMPLE" ]; then start=$rss; fi
      if [ "$elapsed" -ge "$START_SAMPLE" ]; then echo "$rss" >> "$samples"; fi
      if [ "$every" != 0 ] && [ "$elapsed" -ge "$next" ]; then
        printf '    %6d s  VmRSS %7s kB  VmHWM %7s kB\n' "$elapsed" "$rss" "$hwm" >&2
        next=$((next + every))
      fi
    fi
    sleep 0.2
  done
  local code=0
  wait "$pid" || code=$?
  echo "${start:-?} ${rss:-?} ${hwm:-?} $code"
}

show_args="--noMenu"
[ -n "$POSITION" ] && show_args="$show_args --changePosition $POSITION"
echo "The show, $RUNS runs back to back ($show_args):"
echo "  run  VmRSS start  VmRSS end  median  VmHWM end  exit"
failed=0
for run in $(seq 1 "$RUNS"); do
  read -r start end hwm code < <(measure "$BUILD" "$PWD/$BUILD/vandrel/vandrel" "$show_args" 0 "$BUILD/samples-$run.txt")
  printf '  %3d  %8s kB  %7s kB  %6s kB  %7s kB  %4s\n' "$run" "$start" "$end" "$(median "$BUILD/samples-$run.txt")" \
    "$hwm" "$code"
  [ "$code" = 0 ] || failed=1
done

echo "The template show's scenes for $SOAK_TEMPLATE_LENGTH (--noMenu --muteSound):"
read -r start end hwm code < <(measure "$BUILD/template" "$PWD/$BUILD/soakTemplate" "--noMenu --muteSound" 60)
printf '  VmRSS start %s kB, end %s kB, VmHWM %s kB, exit %s\n' "$start" "$end" "$hwm" "$code"
[ "$code" = 0 ] || failed=1

if [ "$RUNS" -ge 2 ]; then
  echo -n "Show, run 2 against run $RUNS: "
  compare "$BUILD/samples-2.txt" "$BUILD/samples-$RUNS.txt" || failed=1
fi
exit $failed
