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

source "$root/scripts/test_env.sh" quenlo-screens

cmake -S "$root" -B "$build" -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" -j "${QUENLO_JOBS:-3}" --target quenlo_screenshots e2e_tests quenlo
cmake --build "$build" --target screenshots
(cd "$build" && ctest -R '^e2e_road_' --output-on-failure)
echo "pages: $build/screenshots"
echo "roads: $build/screens/e2e"
