#!/usr/bin/env bash
# Runs a program on a private Xvfb display of its own; its exit code is the program's.
set -u
program=$1; shift
# -noreset: the server must not reset while a test waits between two programs it starts.
exec xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp -noreset" \
  env GTK_A11Y=none NO_AT_BRIDGE=1 "$program" "$@"
