#!/bin/sh
# Pictures of the create page, an editor tab with a selected text and the background
# page, drawn under Xvfb into the folder given (default: ./editor-shots). Ends within
# two minutes whatever happens.
set -eu
build=${BUILD_DIR:-build}
out=${1:-editor-shots}
mkdir -p "$out"
VELLOMAR_SHOT_DIR=$(cd "$out" && pwd) QT_QPA_PLATFORM=xcb \
    timeout -k 5 120 xvfb-run -a -s "-screen 0 1600x1000x24" \
    "$build/tests/editor/editor_tst_editorshots"
ls -l "$out"
