#!/usr/bin/env bash
# Screenshots of the record details pages, the owner dialog and the
# numbering dialog on a virtual X display with a window manager (real xcb
# platform, real fonts).
# Usage: scripts/screenshots-details.sh [build-dir] [output-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${VM_BUILD_DIR:-build}}
out=${2:-$root/$build/screenshots}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
cmake --build "$build" --target dialogs_test_details_windows_look -j4 | grep -E "error|FAILED" && exit 1 || true
mkdir -p "$out"
VOMARK_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1280x800x24" sh -c 'openbox >/dev/null 2>&1 & sleep 0.5; "$0"' \
  "$build/tests-bin/dialogs_test_details_windows_look"
ls -1 "$out"/details-*.png "$out"/owner-*.png "$out"/numbering-*.png
