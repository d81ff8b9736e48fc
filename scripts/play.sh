#!/usr/bin/env bash
# Starts the show built in the folder given first (./run.sh hands over its build/ here), with the
# remaining arguments as its switches. Without a display (DISPLAY unset, or a local display with
# no server behind it) the show plays on a virtual X display (Xvfb) and skips the start-up menu,
# which nobody could see or click there; --help needs no display and passes straight through.
#   scripts/play.sh BUILD_FOLDER [switches]
set -euo pipefail
cd "$1"
shift

# A local display (":N" or ":N.S") answers only if its server's socket is there; a display on
# another host is taken as reachable.
displayReachable() {
  local display="${DISPLAY:-}"
  [ -n "$display" ] || return 1
  if [[ "$display" =~ ^:([0-9]+)(\.[0-9]+)?$ ]]; then
    [ -S "/tmp/.X11-unix/X${BASH_REMATCH[1]}" ] || return 1
  fi
  return 0
}

if ! displayReachable; then
  for arg in "$@"; do
    if [ "$arg" = "--help" ] || [ "$arg" = "-h" ]; then
      exec ./vandrel "$@"
    fi
  done
  echo "No display found: playing the show without the start-up menu on a virtual display (Xvfb); nothing will be visible."
  # Put first, so that no switch of the user's can take it as its value; a second --noMenu is harmless.
  exec xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" ./vandrel --noMenu "$@"
fi
exec ./vandrel "$@"
