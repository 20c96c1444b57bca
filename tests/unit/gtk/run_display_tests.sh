#!/bin/sh
# Runs the GTK backend's tests on a private X server with a window manager (maximise, fullscreen and
# frames need one).
set -eu
test_binary="$1"
shift
exec xvfb-run -a -s "-screen 0 1920x1080x24" sh -c '
    if command -v openbox >/dev/null 2>&1; then openbox >/dev/null 2>&1 & fi
    exec "$0" "$@"' "$test_binary" "$@"
