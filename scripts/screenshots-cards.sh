#!/usr/bin/env bash
# Screenshots of the card page, the card designer, the details page, the
# photo panel and the photo preview, taken on a virtual X display with a
# window manager (real xcb platform, real fonts) by their tests.
# Usage: scripts/screenshots-cards.sh [build-dir] [output-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${VM_BUILD_DIR:-build}}
out=${2:-$root/$build/screenshots}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
cmake --build "$build" --target dialogs_test_card_designer mainwindow_test_card_pages program_folder -j4 |
  grep -E "error|FAILED" && exit 1 || true
mkdir -p "$out"
VM_GRAB_DIR="$out" VM_PROGRAM_DIR="$build/bin" VM_SOURCE_DIR="$root" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1280x800x24" bash -c \
  'openbox >/dev/null 2>&1 & wm=$!; sleep 1
   "$0/tests-bin/dialogs_test_card_designer" --gtest_filter="*ShowsTheLayout*SQLite*" &&
   "$0/tests-bin/mainwindow_test_card_pages" --gtest_filter="*SQLite*"; rc=$?; kill $wm; exit $rc' "$build"
ls -1 "$out"/card-*.png "$out"/details-*.png "$out"/photo-*.png
