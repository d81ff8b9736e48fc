#!/usr/bin/env bash
# Makes, once per machine, the minimal Debian root the releases are tried in: debootstrap's
# minbase variant of bookworm plus only what a desktop has for graphics and sound. It is kept
# outside any clone (VANDREL_RELEASE_ROOT, default /var/cache/vandrel/bookworm-minbase) and made
# in a temporary folder renamed into place when complete, so a failed attempt leaves nothing
# that looks usable.
#   scripts/release-root.sh         prints the root's path, making it first if needed
# The packages come from the machine's own Debian mirror (apt's sources), or VANDREL_DEBIAN_MIRROR.
# Exit codes: 0 the root is there; 3 it cannot be made here (the one line on standard output says
# why); 1 making it failed.
set -uo pipefail

ROOT=${VANDREL_RELEASE_ROOT:-/var/cache/vandrel/bookworm-minbase}
DESKTOP_PACKAGES=(libgl1 libgl1-mesa-dri libglx-mesa0 libx11-6 libxext6 libxrandr2 libxcursor1
  libxi6 libxss1 libxxf86vm1 libxfixes3 libxrender1 libasound2)

if [ -f "$ROOT/.vandrel-complete" ]; then
  echo "$ROOT"
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "The minimal Debian root cannot be made without root rights (it would be $ROOT)"
  exit 3
fi
if ! command -v debootstrap >/dev/null; then
  echo "The minimal Debian root cannot be made: debootstrap is not installed (scripts/deps.sh test installs it)"
  exit 3
fi

# The machine's own Debian mirror: deb822 files in sources.list.d first, then sources.list.
mirror=""
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  # The stanza whose suites hold bookworm itself (not only -updates or -security).
  mirror=$(awk '/^$/ { uri = ""; suites = "" }
    /^URIs:/ { uri = $2 } /^Suites:/ { suites = " " substr($0, 8) " " }
    uri != "" && suites ~ / bookworm / { print uri; exit }' "$f")
  [ -n "$mirror" ] && break
done
if [ -z "$mirror" ] && [ -f /etc/apt/sources.list ]; then
  mirror=$(awk '$1 == "deb" && $3 ~ /^bookworm$/ { print $2; exit }' /etc/apt/sources.list)
fi
mirror=${VANDREL_DEBIAN_MIRROR:-${mirror:-http://deb.debian.org/debian}}

mkdir -p "$(dirname "$ROOT")"
exec 9>"$ROOT.lock"
flock 9
if [ -f "$ROOT/.vandrel-complete" ]; then
  echo "$ROOT"
  exit 0
fi
work="$ROOT.part"
rm -rf "$work"
log="$ROOT.log"
echo "Making the minimal Debian root in $ROOT from $mirror (once per machine; the log is $log)" >&2
if ! debootstrap --variant=minbase bookworm "$work" "$mirror" >"$log" 2>&1; then
  if grep -qiE "Failed getting release file|Couldn't download|unable to resolve|Temporary failure" "$log"; then
    echo "The minimal Debian root cannot be made: the package archive $mirror cannot be reached"
    rm -rf "$work"
    exit 3
  fi
  echo "debootstrap failed, see $log" >&2
  exit 1
fi
if ! chroot "$work" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${DESKTOP_PACKAGES[@]}" >>"$log" 2>&1; then
  echo "Installing the desktop's graphics and sound packages into the root failed, see $log" >&2
  exit 1
fi
chroot "$work" apt-get clean >>"$log" 2>&1
touch "$work/.vandrel-complete"
rm -rf "$ROOT"
mv "$work" "$ROOT"
echo "$ROOT"
