#!/usr/bin/env bash
# The loopback server against nginx on 127.0.0.1, in one run:
#   (a) a 256 MB file streamed by a handler of our framework, fetched by curl, against nginx
#       serving the same file with sendfile;
#   (b) wrk with 1,000 keep-alive connections for 5 s against a small fixed answer of each.
# Five rounds of each, the side that goes first alternating, after one warm-up of each; each
# figure is the median of its rounds, printed with its spread. Goals, one verdict line each:
# (a) at least 1.0x nginx, (b) at least 0.6x nginx requests per second with zero errors. Exits 1
# on a miss, 2 when it could not run. nginx runs one worker, as our server runs on one thread.
# Installs nginx, wrk and curl when missing (for the benchmark only).
# BENCH_BUILD: the Release build folder (scripts/bench.sh sets it).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BENCH_BUILD:-$root/build/bench}"
ours="$build/bench/server/server_bench_server"
if [ ! -x "$ours" ]; then
    cmake -S "$root" -B "$build" -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Release -DQUENLO_TESTS=OFF \
        -DQUENLO_BENCH=ON >/dev/null
    cmake --build "$build" -j 6 --target server_bench_server >/dev/null
fi

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
need=()
command -v nginx >/dev/null 2>&1 || [ -x /usr/sbin/nginx ] || need+=(nginx-light)
command -v wrk >/dev/null 2>&1 || need+=(wrk)
command -v curl >/dev/null 2>&1 || need+=(curl)
if [ "${#need[@]}" -gt 0 ]; then
    echo "server_bench: installing ${need[*]} for the benchmark"
    as_root apt-get update -qq >/dev/null
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
        "${need[@]}" >/dev/null
fi
nginx_bin="$(command -v nginx || echo /usr/sbin/nginx)"

work="$(mktemp -d "${TMPDIR:-/tmp}/quenlo-server-bench.XXXXXX")"
chmod 755 "$work"
ours_pid="" nginx_pid="" hold_pid=""
cleanup() {
    for pid in "$ours_pid" "$nginx_pid" "$hold_pid"; do
        [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
ulimit -n 65536 2>/dev/null || ulimit -n 4096 2>/dev/null || true

mkdir -p "$work/www"
head -c $((256 * 1024 * 1024)) /dev/urandom >"$work/www/file"
chmod 644 "$work/www/file"
printf 'Hello, world!' >"$work/www/hello"

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# Our server: prints its port, serves until its stdin closes (or it is killed).
mkfifo "$work/hold"
sleep infinity >"$work/hold" &
hold_pid=$!
"$ours" "$work/www/file" <"$work/hold" >"$work/ours.port" 2>"$work/ours.err" &
ours_pid=$!
for _ in $(seq 100); do [ -s "$work/ours.port" ] && break; sleep 0.1; done
ours_port="$(head -1 "$work/ours.port")"

nginx_port="$(free_port)"
user_line=""
[ "$(id -u)" -eq 0 ] && user_line="user nobody nogroup;"
cat >"$work/nginx.conf" <<CONF
$user_line
worker_processes 1;
daemon off;
pid $work/nginx.pid;
error_log $work/nginx.err;
events { worker_connections 4096; }
http {
    access_log off;
    sendfile on;
    tcp_nopush on;
    keepalive_requests 1000000;
    client_body_temp_path $work/tmp;
    proxy_temp_path $work/tmp;
    fastcgi_temp_path $work/tmp;
    uwsgi_temp_path $work/tmp;
    scgi_temp_path $work/tmp;
    server {
        listen 127.0.0.1:$nginx_port;
        root $work/www;
        location = /hello { default_type text/plain; }
    }
}
CONF
mkdir -p "$work/tmp"
"$nginx_bin" -p "$work" -c "$work/nginx.conf" &
nginx_pid=$!
for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$nginx_port/hello" && break; sleep 0.1; done

could_not_run() {
    echo "server_bench: could not run: $1" >&2
    echo "goal server_bench: not run ($1) — MISSED"
    exit 2
}
speed() {  # bytes per second of one fetch
    local s
    s="$(curl -s -o /dev/null -w '%{speed_download}' "$1")"
    echo "${s%.*}"
}
check_size() {
    local got
    got="$(curl -s -o /dev/null -w '%{size_download}' "$1")"
    [ "$got" -eq $((256 * 1024 * 1024)) ] || could_not_run "$1 gave $got bytes"
}

check_size "http://127.0.0.1:$ours_port/file"
check_size "http://127.0.0.1:$nginx_port/file"

run_wrk() {  # prints "requests_per_second errors"
    local out rps errs non2xx
    out="$(wrk -t4 -c1000 -d5s "$1" 2>&1)"
    rps="$(awk '/Requests\/sec:/ {print $2}' <<<"$out")"
    errs="$(awk '/Socket errors:/ {gsub(",",""); s=$4+$6+$8+$10} END {print s+0}' <<<"$out")"
    non2xx="$(awk '/Non-2xx/ {print $NF}' <<<"$out")"
    echo "${rps:-0} $((errs + ${non2xx:-0}))"
}

rounds=5
round_order() {  # the sides of round $1, the one that goes first alternating
    if [ $(($1 % 2)) -eq 1 ]; then echo "ours nginx"; else echo "nginx ours"; fi
}
ours_speeds=() nginx_speeds=() ours_rates=() nginx_rates=() ours_errors=0 nginx_errors=0
speed "http://127.0.0.1:$ours_port/file" >/dev/null   # the same warm-up for both
speed "http://127.0.0.1:$nginx_port/file" >/dev/null
for round in $(seq "$rounds"); do
    for side in $(round_order "$round"); do
        port_var="${side}_port"
        if [ "$side" = ours ]; then ours_speeds+=("$(speed "http://127.0.0.1:${!port_var}/file")")
        else nginx_speeds+=("$(speed "http://127.0.0.1:${!port_var}/file")"); fi
    done
done
run_wrk "http://127.0.0.1:$ours_port/hello" >/dev/null   # the same warm-up for both
run_wrk "http://127.0.0.1:$nginx_port/hello" >/dev/null
for round in $(seq "$rounds"); do
    for side in $(round_order "$round"); do
        port_var="${side}_port"
        read -r rps errs <<<"$(run_wrk "http://127.0.0.1:${!port_var}/hello")"
        if [ "$side" = ours ]; then ours_rates+=("$rps"); ours_errors=$((ours_errors + errs))
        else nginx_rates+=("$rps"); nginx_errors=$((nginx_errors + errs)); fi
    done
done

if ! kill -0 "$ours_pid" 2>/dev/null; then
    cat "$work/ours.err" >&2
    could_not_run "our server died"
fi

python3 - "${ours_speeds[*]}" "${nginx_speeds[*]}" "${ours_rates[*]}" "${nginx_rates[*]}" \
    "$ours_errors" "$nginx_errors" <<'PY'
import statistics, sys
ob, nb, orps, nrps = ([float(x) for x in arg.split()] for arg in sys.argv[1:5])
oerr, nerr = int(sys.argv[5]), int(sys.argv[6])
mb = 1024 * 1024
def spread(values, scale=1.0, unit=""):
    m = statistics.median(values) / scale
    return m, f"{m:.1f} {unit} ({min(values) / scale:.1f}–{max(values) / scale:.1f})"
om, otext = spread(ob, mb, "MiB/s")
nm, ntext = spread(nb, mb, "MiB/s")
orm, ortext = spread(orps, 1, "req/s")
nrm, nrtext = spread(nrps, 1, "req/s")
print(f"median of {len(ob)} alternating rounds, spread in brackets; errors: ours {oerr}, nginx {nerr}")
missed = False
def goal(name, ours, ours_text, peer, peer_text, bound, extra_ok=True, extra=""):
    global missed
    r = ours / peer if peer else 0
    met = peer > 0 and r >= bound and extra_ok
    missed = missed or not met
    print(f"goal {name}: {ours_text}{extra} vs {peer_text} = {r:.2f}x (goal >= {bound:.2f}x) — {'met' if met else 'MISSED'}")
goal("server_stream_256mb", om, otext, nm, ntext + " nginx (sendfile)", 1.0)
goal("server_keepalive_requests", orm, ortext, nrm, nrtext + " nginx (one worker)", 0.6,
     oerr == 0, f", {oerr} errors")
sys.exit(1 if missed else 0)
PY
