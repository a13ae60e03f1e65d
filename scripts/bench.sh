#!/usr/bin/env bash
# Installs what is missing, makes a Release build of the benchmarks and runs them, each printing
# its figures and, last, one verdict line per goal; ends with a table of every goal and exits
# non-zero when any goal was missed or any benchmark could not run.
#   scripts/bench.sh              every benchmark
#   scripts/bench.sh --only NAME  one of them (e.g. gbk_bench, server_bench)
# Benchmarks that compare against other programs install those themselves.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
only=""
while [ $# -gt 0 ]; do
    case "$1" in
        --only) only="${2:?--only takes a benchmark name}"; shift 2 ;;
        *) echo "bench: unknown argument $1 (use --only NAME)" >&2; exit 2 ;;
    esac
done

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

# Each benchmark is a program named *_bench in the build, or a bench/*_bench.sh script.
programs=()
for b in $(find "$build/bench" -maxdepth 2 -type f -name '*_bench' -perm -u+x | sort); do
    programs+=("$b")
done
for s in $(find "$root/bench" -maxdepth 1 -type f -name '*_bench.sh' | sort); do
    programs+=("$s")
done

results="$scratch/results.tsv"
: >"$results"
ran=0
for p in "${programs[@]}"; do
    name="$(basename "$p" .sh)"
    [ -z "$only" ] || [ "$name" = "$only" ] || continue
    ran=$((ran + 1))
    echo "== $name"
    log="$scratch/$name.log"
    set +e
    if [[ "$p" == *.sh ]]; then
        BENCH_BUILD="$build" bash "$p" 2>&1 | tee "$log"
    else
        "$p" 2>&1 | tee "$log"
    fi
    status="${PIPESTATUS[0]}"
    set -e
    printf '%s\t%s\t%s\n' "$name" "$status" "$log" >>"$results"
done
if [ "$ran" -eq 0 ]; then
    echo "bench: no benchmark is named ${only}" >&2
    exit 2
fi

python3 - "$results" <<'PY'
import re, sys

rows, worst = [], 0
ratio = re.compile(r"^goal (\S+): (.*) vs (.*) = ([0-9.]+x)(?: the peer's speed)? \(goal (\S+ \S+)\) — (met|MISSED)$")
alone = re.compile(r"^goal (\S+): (.*) \(goal (.*)\) — (met|MISSED)$")
for line in open(sys.argv[1], encoding="utf-8"):
    name, status, log = line.rstrip("\n").split("\t")
    status = int(status)
    goals = 0
    for text in open(log, encoding="utf-8", errors="replace"):
        text = text.rstrip("\n")
        m = ratio.match(text)
        if m:
            rows.append((name, m[1], m[2], m[3], m[4], m[5], m[6]))
            goals += 1
            continue
        m = alone.match(text)
        if m:
            rows.append((name, m[1], m[2], "", "", m[3], m[4]))
            goals += 1
    if status != 0 and goals == 0:
        rows.append((name, "-", "", "", "", "", "FAILED (exit %d)" % status))
    elif goals == 0:
        rows.append((name, "-", "figures only, no goal", "", "", "", ""))
    if status == 2 or (status != 0 and goals == 0):
        worst = max(worst, 2)
    elif status != 0:
        worst = max(worst, 1)

head = ("benchmark", "goal", "figure", "peer", "ratio", "bound", "verdict")
widths = [max(len(r[i]) for r in rows + [head]) for i in range(len(head))]
print("\n== summary")
for r in [head] + rows:
    print("  ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip())
missed = sum(1 for r in rows if r[6] not in ("met", ""))
print(f"\n{sum(1 for r in rows if r[6] == 'met')} goals met, {missed} missed or not run")
sys.exit(worst)
PY
