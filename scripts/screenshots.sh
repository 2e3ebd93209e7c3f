#!/bin/sh
# Starts the real program under a virtual X server and saves a picture of every page of the
# main window, the log window and the About box into the folder given, for reviewing the
# layout. Needs xvfb (apt-get install xvfb xauth) and a built program (cmake --build --preset ci).
set -eu
out=${1:?usage: scripts/screenshots.sh OUTPUT-FOLDER}
here=$(cd "$(dirname "$0")/.." && pwd)
program=${QUILLMERE_PROGRAM:-$here/build/ci/src/app/quillmere}
[ -x "$program" ] || { echo "no program at $program: build it first" >&2; exit 1; }
command -v xvfb-run >/dev/null || { echo "xvfb-run missing: apt-get install xvfb xauth" >&2; exit 1; }
mkdir -p "$out"
out=$(cd "$out" && pwd)
# A home of its own, so the user's settings and running copy are left alone.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/config" "$home/runtime"
chmod 700 "$home/runtime"
HOME=$home XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home/runtime QUILLMERE_SCREENSHOT_DIR=$out \
  timeout 60 xvfb-run -a -s "-screen 0 1280x900x24" "$program"
ls "$out"
