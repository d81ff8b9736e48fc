#!/usr/bin/env bash
# The tests that drive real programs (windows, keys, mouse, sockets, sound, the exporter), run
# ROUNDS times (2 by default) while twice as many busy loops as cores run beside them; reports
# how many rounds passed and which tests failed in each. Not part of ./test.sh: run it by hand
# after ./test.sh has built build-test/ (or set BUILD). Extra arguments go to ctest.
# Usage: scripts/under-load.sh [rounds] [ctest arguments]
#   LOAD=<busy loops>  instead of 2 x cores
#   ONLY=<regex>       only those of the tests whose names match (ONLY='MenuShow|DrawProgram')
#   JOBS=<n>           tests at a time (3 by default, as ./test.sh runs them)
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build-test}
ROUNDS=${1:-2}
[ $# -gt 0 ] && shift
LOAD=${LOAD:-$((2 * $(nproc)))}
[ -f "$BUILD/CTestTestfile.cmake" ] || { echo "no test build in $BUILD/: run ./test.sh (or set BUILD)" >&2; exit 2; }

# The test programs that start the show or another program, open windows through the X
# server, or talk to a sync editor on the loopback; the releases, played in the minimal root.
PROGRAMS='test_(draw_program|entry|export|filters_program|live_code|live_sync|live_sync_keys|live_sync_music|live_sync_program|live_sync_show|menu_show|music_features|overlay_program|own_show|programs|release|show|show_bad_data|sound_show)'
# Their cases, by the program each ctest test runs.
REGEX=$(cd "$BUILD" && ctest -N --show-only=json-v1 |
  jq -r --arg p "/${PROGRAMS}\$" '.tests[] | select(.command[0] | test($p)) | .name' |
  grep -E "${ONLY:-.}" | sed 's/[][().*+?^$|\\]/\\&/g' | paste -sd'|')
[ -n "$REGEX" ] || { echo "none of the tests that drive programs is in $BUILD/" >&2; exit 2; }
count=$(grep -c . <<< "${REGEX//|/$'\n'}")

busy=()
stopLoad() { [ ${#busy[@]} -gt 0 ] && kill "${busy[@]}" 2> /dev/null; wait 2> /dev/null; }
trap stopLoad EXIT
for _ in $(seq "$LOAD"); do
  (while :; do :; done) &
  busy+=($!)
done
echo "$count tests, $ROUNDS rounds, beside $LOAD busy loops on $(nproc) cores"

export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
export LP_NUM_THREADS=2
passed=0
for round in $(seq "$ROUNDS"); do
  start=$SECONDS
  log="$BUILD/under-load-$round.log"
  (cd "$BUILD" && xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
    ctest --output-on-failure -j"${JOBS:-3}" -R "^($REGEX)\$" "$@") > "$log" 2>&1
  status=$?
  load=$(cut -d' ' -f1-3 /proc/loadavg)
  summary=$(grep -E 'tests passed, [0-9]+ tests failed' "$log" | tail -1)
  echo "round $round: ${summary:-no summary} in $(((SECONDS - start) / 60)):$(printf %02d $(((SECONDS - start) % 60))), load average $load"
  if [ $status -eq 0 ]; then
    passed=$((passed + 1))
  else
    sed -n '/The following tests FAILED/,$p' "$log" | grep -E '^\s+[0-9]+ - ' || tail -n 20 "$log"
    echo "  (the whole output: $log)"
  fi
done
echo "under load: $passed of $ROUNDS rounds passed"
[ "$passed" -eq "$ROUNDS" ]
