#!/bin/sh
# Runs a program on a virtual display with its own session bus; exit 77 (skipped) when the
# display server or the bus is not installed.
for tool in xvfb-run dbus-run-session import; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed"
    exit 77
  fi
done
exec xvfb-run -a -s "-screen 0 1400x1000x24" dbus-run-session -- "$@"
