#!/usr/bin/env bash
# Regenerates the whole screenshot set: every page rendered alone in each theme
# (tools/screenshots, offscreen) into build/test/screenshots, and every road of the end-to-end
# tests driven in a real window (under a virtual display) into build/test/screens/e2e/<road>/.
# Runs in a throw-away home folder, so nothing of the real one is read or written.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUENLO_BUILD:-$root/build/test}"
cd "$root"
bash scripts/setup.sh

scratch="$(mktemp -d "${TMPDIR:-/tmp}/quenlo-screens.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
export QUENLO_TEST_TMP="$scratch"
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_DATA_HOME="$scratch/home/.local/share"
export XDG_CACHE_HOME="$scratch/home/.cache" XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

cmake -S "$root" -B "$build" -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" -j "${QUENLO_JOBS:-3}" --target quenlo_screenshots e2e_tests quenlo
cmake --build "$build" --target screenshots
(cd "$build" && ctest -R '^e2e_road_' --output-on-failure)
echo "pages: $build/screenshots"
echo "roads: $build/screens/e2e"
