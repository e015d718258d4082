#!/usr/bin/env bash
# Screenshots of the month calendar, the lunar month view and the date picker
# with its pop-up, taken on a virtual X display (real xcb platform, real
# fonts) by their look test.
# Usage: scripts/screenshots-calendar.sh [build-dir] [output-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${VM_BUILD_DIR:-build}}
out=${2:-$root/$build/screenshots}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
cmake --build "$build" --target controls_test_calendar_look -j4 | grep -E "error|FAILED" && exit 1 || true
mkdir -p "$out"
VOMARK_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1280x800x24" "$build/tests-bin/controls_test_calendar_look"
ls -1 "$out"/month-calendar.png "$out"/lunar-month-view.png "$out"/date-picker*.png
