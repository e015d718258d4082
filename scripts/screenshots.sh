#!/usr/bin/env bash
# Screenshots of the connection wizard's pages and the login window, taken
# on a virtual X display (real xcb platform, real fonts) by the layout test.
# Usage: scripts/screenshots.sh [build-dir] [output-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${VM_BUILD_DIR:-build}}
out=${2:-$root/$build/screenshots}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
cmake --build "$build" --target dialogs_test_window_layout -j4 | grep -E "error|FAILED" && exit 1 || true
mkdir -p "$out"
VOMARK_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1280x800x24" "$build/tests-bin/dialogs_test_window_layout"
ls -1 "$out"/*.png
