#!/usr/bin/env bash
# Screenshots of the SMS page and its four dialogs, taken on a virtual X
# display (real xcb platform, real fonts) by their look test.
# Usage: scripts/screenshots-sms.sh [build-dir] [output-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${VM_BUILD_DIR:-build}}
out=${2:-$root/$build/screenshots}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
cmake --build "$build" --target sms_test_SmsLook -j4 | grep -E "error|FAILED" && exit 1 || true
mkdir -p "$out"
VOMARK_SCREENSHOT_DIR="$out" VM_SOURCE_DIR="$root" VM_PROGRAM_DIR="$build/bin" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1280x800x24" "$build/tests-bin/sms_test_SmsLook"
ls -1 "$out"/sms-*.png
