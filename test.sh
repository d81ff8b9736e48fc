#!/usr/bin/env bash
# Installs what is missing, builds every test with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs them all through CTest, as many at a time as the machine has
# cores and the slowest first, on a virtual display (the tests that press keys, move the pointer or
# read windows back each start an X server of their own); beside the
# tests, the audio layer under ThreadSanitizer and a short run of every fuzz target (each in a
# build of its own, at a lower priority than the tests).
# Every part runs whatever another part's outcome; each prints its outcome and duration, the end
# prints the total and the test counts, and the script fails if any part failed.
# Arguments go to ctest (./test.sh -R Slideshow) and then only the build and the CTest run are made.
set -uo pipefail
cd "$(dirname "$0")"
ROOT=$PWD
LOGS=$ROOT/build-test/parts
started=$SECONDS
names=()
outcomes=()
failed=0

duration() { printf '%d:%02d' $(($1 / 60)) $(($1 % 60)); }

# record <part> <exit status> <seconds>
record() {
  local outcome="passed"
  [ "$2" -eq 0 ] || { outcome="FAILED"; failed=1; }
  names+=("$1")
  outcomes+=("$outcome in $(duration "$3")")
  echo "== $1: $outcome in $(duration "$3")"
}

# part <name> <command...>: runs the command in the foreground as one part.
part() {
  local name=$1 from=$SECONDS status
  shift
  echo "== $name"
  "$@"
  status=$?
  record "$name" $status $((SECONDS - from))
  return $status
}

if ! part "dependencies" ./scripts/deps.sh test; then
  echo "Without the packages nothing can be built."
  exit 1
fi

build() {
  cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DVANDREL_SANITIZE=ON -DVANDREL_TESTS=ON \
    -DVANDREL_BENCH=OFF > /dev/null && cmake --build build-test -j"$(nproc)"
}
part "sanitizer build" build
built=$?
mkdir -p "$LOGS"

# The thread-sanitizer run and the fuzzing build their own programs and mostly use the processor
# while the tests mostly wait for windows, sound and sockets: they run beside the tests, in
# this order, niced, each writing its log and its outcome ("<status> <seconds>").
background=""
if [ $# -eq 0 ]; then
  rm -f "$LOGS"/*.status
  (
    from=$SECONDS
    nice -n 10 ./scripts/tsan.sh > "$LOGS/tsan.log" 2>&1
    echo "$? $((SECONDS - from))" > "$LOGS/tsan.status"
    from=$SECONDS
    nice -n 10 ./scripts/fuzz-all.sh > "$LOGS/fuzz.log" 2>&1
    echo "$? $((SECONDS - from))" > "$LOGS/fuzz.status"
  ) &
  background=$!
fi

summary=""
if [ "$built" -eq 0 ]; then
  # No sound card on test machines: SDL's dummy driver consumes audio at the real-time rate.
  export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
  export LP_NUM_THREADS=2
  from=$SECONDS
  echo "== tests"
  (cd build-test && xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" ctest --output-on-failure -j"$(nproc)" "$@") 2>&1 |
    tee "$LOGS/ctest.log"
  status=${PIPESTATUS[0]}
  record "tests" "$status" $((SECONDS - from))
  summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$LOGS/ctest.log" | tail -1)
else
  names+=("tests")
  outcomes+=("not run: the build failed")
  failed=1
fi

if [ -n "$background" ]; then
  wait "$background"
  for name in tsan fuzz; do
    title="thread-sanitizer run"
    [ $name = fuzz ] && title="fuzzing"
    if [ -f "$LOGS/$name.status" ]; then
      read -r status seconds < "$LOGS/$name.status"
    else
      status=1 seconds=0
    fi
    echo "== $title (beside the tests; the whole log: $LOGS/$name.log)"
    if [ "$status" -eq 0 ]; then
      grep -E '^\[  PASSED  \]|^fuzz ' "$LOGS/$name.log"
    else
      tail -n 80 "$LOGS/$name.log"
    fi
    record "$title" "$status" "$seconds"
  done
fi

echo
echo "Parts:"
for i in "${!names[@]}"; do
  printf '  %-22s %s\n' "${names[$i]}" "${outcomes[$i]}"
done
echo "Total: $(duration $((SECONDS - started)))"
# The test counts last, as CTest words them.
echo "${summary:-no test counts: the tests did not run}"
exit $failed
