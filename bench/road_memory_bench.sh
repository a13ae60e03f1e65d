#!/usr/bin/env bash
# Runs bench/road_memory under a virtual display and a session bus of its own (the roads drive a
# real window), in the throw-away home folder the program makes for itself.
set -euo pipefail
build="${BENCH_BUILD:?BENCH_BUILD names the benchmark build}"
exec dbus-run-session -- xvfb-run -a -n 191 -s "-screen 0 1280x800x24" \
    env QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1 "$build/road_memory_bench"
