#!/usr/bin/env bash
# Soak test, outside CI: plays the shipped show SOAK_RUNS times back to back (10 by default,
# each the whole 87 seconds unless SOAK_POSITION gives a start position), then the template
# show's scenes for SOAK_TEMPLATE_LENGTH (a time string, "10:00" by default), all built in
# Release in build-soak/. Reports each program's resident memory (VmRSS) a few seconds after its
# start and at its end, with its peak (VmHWM). Fails if the show's resident memory at the end of
# the last run exceeds that at the end of the second run by more than 1 MB (1024 kB).
# Usage: scripts/soak.sh   (needs a display; runs on Xvfb when there is none)
set -euo pipefail
cd "$(dirname "$0")/.."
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
GROWTH_LIMIT_KB=1024

cmake -S programs/soak -B "$BUILD" > /dev/null
cmake --build "$BUILD" -j"$(nproc)" --target vandrel soak_show_data soakTemplate soak_template_data > "$BUILD/build.log" 2>&1 ||
  { cat "$BUILD/build.log"; exit 1; }

field() { awk -v f="$1:" '$1 == f { print $2 }' "/proc/$2/status" 2>/dev/null || true; }

# Runs one program in a folder and prints "<rss at start> <rss at end> <hwm at end> <exit code>"
# (kB); with a sampling interval as fourth argument also logs a row every that many seconds.
measure() {
  local dir=$1 program=$2 args=$3 every=${4:-0}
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
echo "  run  VmRSS start  VmRSS end  VmHWM end  exit"
second_end=""
last_end=""
failed=0
for run in $(seq 1 "$RUNS"); do
  read -r start end hwm code < <(measure "$BUILD" "$PWD/$BUILD/vandrel/vandrel" "$show_args")
  printf '  %3d  %8s kB  %7s kB  %7s kB  %4s\n' "$run" "$start" "$end" "$hwm" "$code"
  [ "$code" = 0 ] || failed=1
  [ "$run" = 2 ] && second_end=$end
  last_end=$end
done

echo "The template show's scenes for $SOAK_TEMPLATE_LENGTH (--noMenu --muteSound):"
read -r start end hwm code < <(measure "$BUILD/template" "$PWD/$BUILD/soakTemplate" "--noMenu --muteSound" 60)
printf '  VmRSS start %s kB, end %s kB, VmHWM %s kB, exit %s\n' "$start" "$end" "$hwm" "$code"
[ "$code" = 0 ] || failed=1

if [ -n "$second_end" ] && [ "$second_end" != "?" ] && [ "$last_end" != "?" ]; then
  growth=$((last_end - second_end))
  echo "Show: resident memory at the end of run $RUNS minus run 2: $growth kB (limit $GROWTH_LIMIT_KB kB)"
  [ "$growth" -le "$GROWTH_LIMIT_KB" ] || failed=1
fi
exit $failed
