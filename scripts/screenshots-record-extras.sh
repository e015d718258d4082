#!/usr/bin/env bash
# Screenshots of the record editor's group chooser, initials dialog, number
# field menu and a filled address, taken on a virtual X display with a window
# manager by their look test.
# Usage: scripts/screenshots-record-extras.sh [build-dir] [output-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${VM_BUILD_DIR:-build}}
out=${2:-$root/$build/screenshots}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
cmake --build "$build" --target mainwindow_test_record_extras_look -j4 | grep -E "error|FAILED" && exit 1 || true
mkdir -p "$out"
VOMARK_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1280x800x24" bash -c \
  'openbox >/dev/null 2>&1 & wm=$!; sleep 1; "$0/tests-bin/mainwindow_test_record_extras_look"; rc=$?; kill $wm; exit $rc' "$build"
ls -1 "$out"/dialog-select-class*.png "$out"/dialog-pinyin*.png "$out"/record-phone-menu*.png "$out"/record-address*.png
