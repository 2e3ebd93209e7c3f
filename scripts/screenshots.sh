#!/bin/sh
# Starts the real program under a virtual X server and saves a picture of every page of the
# main window, the log window, the harvest dialog and the About box, in English and German with
# fonts at 96 and 144 dots per inch (larger fonts, not a scaled window: the harder case), into OUTPUT-FOLDER/<language>-<dpi>/, for reviewing the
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
for lang in en de; do
  case $lang in
    en) locale=en_US.UTF-8 ;;
    de) locale=de_DE.UTF-8 ;;
  esac
  for dpi in 96 144; do
    shots=$out/$lang-$dpi
    mkdir -p "$shots"
    rm -rf "$home/config" "$home/runtime"
    mkdir -p "$home/config" "$home/runtime"
    chmod 700 "$home/runtime"
    HOME=$home XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home/runtime QUILLMERE_SCREENSHOT_DIR=$shots \
      LANGUAGE=$lang LANG=$locale LC_ALL= LC_MESSAGES= QT_FONT_DPI=$dpi QT_ENABLE_HIGHDPI_SCALING=0 \
      timeout 60 xvfb-run -a -s "-screen 0 1600x1200x24" "$program"
    echo "$lang-$dpi: $(cd "$shots" && ls | tr '\n' ' ')"
  done
done
