#!/usr/bin/env bash
# Screenshots of the main window's shell: two themes, two tab styles, the
# calendar pane open and the floating window, taken on a virtual X display
# (real xcb platform, real fonts) by the shell's test.
# Usage: scripts/screenshots-shell.sh [build-dir] [output-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${VM_BUILD_DIR:-build}}
out=${2:-$root/$build/screenshots}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
cmake --build "$build" --target mainwindow_test_shell_view -j4 | grep -E "error|FAILED" && exit 1 || true
mkdir -p "$out"
VOMARK_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=xcb VM_PROGRAM_DIR="$build/bin" VM_SOURCE_DIR="$root" \
  xvfb-run -a -s "-screen 0 1280x800x24" \
  "$build/tests-bin/mainwindow_test_shell_view" --gtest_filter='*Screenshots/SQLite'
ls -1 "$out"/shell-*.png
