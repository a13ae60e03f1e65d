#!/usr/bin/env bash
# Installs what is missing, makes a Release build of the benchmarks and runs every one of them,
# printing their figures. Benchmarks that compare against other programs install those themselves.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/setup.sh
build="$root/build/bench"
cmake -S "$root" -B "$build" -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Release -DQUENLO_TESTS=OFF \
    -DQUENLO_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/quenlo-bench.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_DATA_HOME="$scratch/home/.local/share"
export XDG_CACHE_HOME="$scratch/home/.cache" QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME/Documents"

status=0
for b in $(find "$build/bench" -maxdepth 2 -type f -name '*_bench' -perm -u+x | sort); do
    echo "== $(basename "$b")"
    "$b" || status=1
done
for s in $(find "$root/bench" -maxdepth 1 -type f -name '*_bench.sh' | sort); do
    echo "== $(basename "$s")"
    BENCH_BUILD="$build" bash "$s" || status=1
done
exit "$status"
