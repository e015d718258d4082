#!/usr/bin/env bash
# Screenshots of the reminder window with every page counted, of the status
# bar with the reminder glyph and of the glyph's hint, taken on a virtual X
# display by their tests. Usage: scripts/screenshots-remind.sh [build-dir] [output-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${VM_BUILD_DIR:-build}}
out=${2:-$root/$build/screenshots}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
cmake --build "$build" --target dialogs_test_remind_window mainwindow_test_remind_glyph -j4 | grep -E "error|FAILED" && exit 1 || true
mkdir -p "$out"
export VOMARK_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=xcb VM_PROGRAM_DIR="$build/bin" VM_SOURCE_DIR="$root"
xvfb-run -a -s "-screen 0 1280x800x24" "$build/tests-bin/dialogs_test_remind_window" \
  --gtest_filter='*FivePagesCountedAndColoured/SQLite*'
xvfb-run -a -s "-screen 0 1280x800x24" "$build/tests-bin/mainwindow_test_remind_glyph" \
  --gtest_filter='*GlyphAndCommandsSitOnTheWindow/SQLite*'
ls -1 "$out"/remind-*.png
