#!/usr/bin/env bash
# Installs what is missing, makes a Release build and starts the app. Arguments go to the app;
# --offscreen starts it without a display on Qt's offscreen platform.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/setup.sh
cmake -S "$root" -B "$root/build/release" -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Release \
    -DQUENLO_TESTS=OFF >/dev/null
cmake --build "$root/build/release" -j "$(nproc)" --target quenlo

args=()
offscreen=0
needs_display=1
for a in "$@"; do
    case "$a" in
        --offscreen) offscreen=1 ;;
        --version|--help) needs_display=0; args+=("$a") ;;
        *) args+=("$a") ;;
    esac
done

if [ "$offscreen" -eq 1 ]; then
    export QT_QPA_PLATFORM=offscreen
elif [ "$needs_display" -eq 1 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] \
        && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "run: no display found; use 'scripts/run.sh --offscreen' or 'xvfb-run -a scripts/run.sh' (apt-get install xvfb)" >&2
    exit 1
fi
exec "$root/build/release/quenlo" "${args[@]}"
