#!/usr/bin/env bash
# Screenshots of what a clerk at view level 50 sees over records and groups
# at level 60 (the administrator's owner node, its pinyin tab, the export
# wizard's group tree) and of a richer login as another clerk edits it, on a
# virtual X display with a window manager (real xcb platform, real fonts).
# Usage: scripts/screenshots-who-sees-what.sh [build-dir] [output-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${VM_BUILD_DIR:-build}}
out=${2:-$root/$build/screenshots}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
cmake --build "$build" --target mainwindow_test_who_sees_what_look dialogs_test_rights_window -j4 |
  grep -E "error|FAILED" && exit 1 || true
mkdir -p "$out"
for t in "mainwindow_test_who_sees_what_look --gtest_filter=*SQLite" \
         "dialogs_test_rights_window --gtest_filter=*ClerkMakesNoLoginBeyondHisRights/SQLite"; do
  VOMARK_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1280x800x24" sh -c 'openbox >/dev/null 2>&1 & sleep 0.5; $0 $1' \
    "$build/tests-bin/${t%% *}" "${t#* }"
done
ls -1 "$out"/viewer-*.png "$out"/clerk-*.png
