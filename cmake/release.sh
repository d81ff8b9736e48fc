#!/usr/bin/env bash
# Makes a show's release: build/release/<show>-linux-x86_64.tar.gz with one folder <show>/ that
# holds the program (stripped, its data packed onto its end, finding its libraries through
# $ORIGIN/lib), every library a desktop Linux lacks in lib/, and README.txt. Called by the release
# target that vandrel_release() makes:
#   release.sh NAME PROGRAM DATA_DIR PACK_TOOL OUT_DIR VERSION STRIP
# Any failure stops it with one line naming what failed and exit code 1.
set -uo pipefail

NAME=$1 PROGRAM=$2 DATA_DIR=$3 PACK_TOOL=$4 OUT_DIR=$5 VERSION=$6 STRIP=${7:-strip}

fail() {
  echo "ERROR: $*"
  exit 1
}

# What a default desktop install has, so it is never carried: measured as the libraries of the
# program's closure that debootstrap's minbase root plus the desktop's graphics and sound
# packages (libgl1 libgl1-mesa-dri libglx-mesa0 libx11-6 libxext6 libxrandr2 libxcursor1 libxi6
# libxss1 libxxf86vm1 libxfixes3 libxrender1 libasound2) already hold. The C library, the
# OpenGL dispatch and the X and ALSA client libraries must come from the machine in any case:
# they talk to its drivers and servers.
SYSTEM_LIBRARIES=" ld-linux-x86-64.so.2 libc.so.6 libm.so.6 libpthread.so.0 libdl.so.2 librt.so.1
  libresolv.so.2 libstdc++.so.6 libgcc_s.so.1
  libGL.so.1 libGLX.so.0 libGLdispatch.so.0 libGLX_mesa.so.0
  libX11.so.6 libX11-xcb.so.1 libxcb.so.1 libXau.so.6 libXdmcp.so.6 libXext.so.6 libXrandr.so.2
  libXcursor.so.1 libXi.so.6 libXss.so.1 libXxf86vm.so.1 libXfixes.so.3 libXrender.so.1
  libasound.so.2 libbsd.so.0 libmd.so.0 libz.so.1 libzstd.so.1 liblzma.so.5 liblz4.so.1
  libcap.so.2 libgcrypt.so.20 libgpg-error.so.0 libsystemd.so.0 libdrm.so.2 libexpat.so.1
  libffi.so.8 "
SYSTEM_LIBRARIES=" $(echo $SYSTEM_LIBRARIES) "

command -v patchelf >/dev/null || fail "patchelf is not installed (scripts/deps.sh run installs it)"
[ -d "$DATA_DIR" ] || fail "The show's data folder '$DATA_DIR' does not exist"

folder="$OUT_DIR/$NAME"
archive="$OUT_DIR/$NAME-linux-x86_64.tar.gz"
rm -rf "$folder" "$archive"
mkdir -p "$folder/lib" || fail "Cannot make '$folder'"

# The program: stripped, its run path the folder's lib/, then its data packed onto its end
# (last, since stripping or patching would cut the pack off).
cp "$PROGRAM" "$folder/$NAME" || fail "Cannot copy '$PROGRAM'"
"$STRIP" --strip-all "$folder/$NAME" || fail "Cannot strip '$folder/$NAME'"
patchelf --set-rpath '$ORIGIN/lib' "$folder/$NAME" || fail "Cannot set the run path of '$folder/$NAME'"
"$PACK_TOOL" "$DATA_DIR" "$folder/$NAME" || exit 1

# The libraries: the program's closure, and SDL 2 with its own, which the SDL 1.2 layer opens at
# run time so that ldd never lists it.
sdl2=$(ldconfig -p | awk '$1 == "libSDL2-2.0.so.0" && /x86-64/ { print $NF; exit }')
[ -n "$sdl2" ] || fail "libSDL2-2.0.so.0 is not installed"
libraries=$( { ldd "$PROGRAM"; echo "libSDL2-2.0.so.0 => $sdl2 (0)"; ldd "$sdl2"; } |
  awk '$2 == "=>" && $3 ~ /^\// { print $1, $3 }' | sort -u)
missing=$( { ldd "$PROGRAM"; ldd "$sdl2"; } | awk '$2 == "=>" && $3 == "not" { print $1 }' | sort -u)
[ -z "$missing" ] || fail "The program's libraries are not all installed: $missing"
while read -r soname path; do
  [ -n "$soname" ] || continue
  case "$SYSTEM_LIBRARIES" in *" $soname "*) continue ;; esac
  cp -L "$path" "$folder/lib/$soname" || fail "Cannot copy '$path'"
  chmod u+w "$folder/lib/$soname"
  # Each library finds the others beside it; libpulse's own run path pointed into the system.
  patchelf --set-rpath '$ORIGIN' "$folder/lib/$soname" || fail "Cannot set the run path of '$soname'"
done <<< "$libraries"

# The switches, as the released program itself lists them (without its log headers).
switches=$("$folder/$NAME" --help 2>/dev/null | grep -v '^\[' | grep -v '^$' | grep -v '^Available command line')
[ -n "$switches" ] || fail "'$folder/$NAME --help' printed no switches"
# A file of the show's own to name in the text: its first data file.
example=$(cd "$DATA_DIR" && find . -type f ! -name '.*' | sed 's|^\./||' | LC_ALL=C sort | head -n 1)
example=${example:-picture.png}
built=$(date -u -d "@${SOURCE_DATE_EPOCH:-$(date +%s)}" +%Y-%m-%d)
cat > "$folder/README.txt" <<TEXT
$NAME
$(printf '%*s' ${#NAME} '' | tr ' ' '=')

A real-time show made with the Vandrel engine $VERSION, built $built.

Run it full screen at the display's own size:

    ./$NAME --noMenu --fullscreen 1

Without switches a small options window comes first (full screen, music, "Demo" starts it).
Escape quits at once. It runs from any folder; its pictures and music are packed into the
program. A data/ folder in the working folder, or beside the program, that holds a file of the
same name (data/$example) is read instead, to try a changed file without a new release.

Switches:

$(printf '%s\n' "$switches" | sed 's/^/    /')

What it needs: Linux on x86-64 with X11 and OpenGL (Mesa or the graphics card's driver), and
ALSA or PulseAudio for its sound. Every other library it uses is in lib/ beside it.

Without a sound card it plays silent. SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=out.raw writes the
music it plays to a file instead.

Engine: Vandrel $VERSION
Built:  $built
TEXT

tar -C "$OUT_DIR" -czf "$archive" "$NAME" || fail "Cannot write '$archive'"
bytes=$(stat -c %s "$archive")
echo "Release: $archive ($(awk -v b="$bytes" 'BEGIN { printf "%.1f MB", b / 1048576 }'), $bytes bytes)"
