#!/usr/bin/env bash
# The loopback server against nginx on 127.0.0.1, in one run:
#   (a) a 256 MB file streamed by a handler of our framework, fetched by curl, against nginx
#       serving the same file (best of three each);
#   (b) wrk with 1,000 keep-alive connections for 10 s against a small fixed answer of each
#       (best of two rounds each, taken in turn).
# Prints the figures and the ratios with the goals: (a) at least 0.7x nginx, (b) at least 0.5x
# nginx requests per second with zero errors. nginx runs one worker, as our server runs on one
# thread. Installs nginx, wrk and curl when missing (for the benchmark only).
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

best_speed() {  # bytes per second, best of three
    local url="$1" best=0 s
    for _ in 1 2 3; do
        s="$(curl -s -o /dev/null -w '%{speed_download}' "$url")"
        s="${s%.*}"
        [ "$s" -gt "$best" ] && best="$s"
    done
    echo "$best"
}
check_size() {
    local got
    got="$(curl -s -o /dev/null -w '%{size_download}' "$1")"
    [ "$got" -eq $((256 * 1024 * 1024)) ] || { echo "server_bench: $1 gave $got bytes" >&2; exit 1; }
}

check_size "http://127.0.0.1:$ours_port/file"
check_size "http://127.0.0.1:$nginx_port/file"
ours_bps="$(best_speed "http://127.0.0.1:$ours_port/file")"
nginx_bps="$(best_speed "http://127.0.0.1:$nginx_port/file")"

run_wrk() {  # prints "requests_per_second errors"
    local out rps errs non2xx
    out="$(wrk -t4 -c1000 -d10s "$1" 2>&1)"
    rps="$(awk '/Requests\/sec:/ {print $2}' <<<"$out")"
    errs="$(awk '/Socket errors:/ {gsub(",",""); s=$4+$6+$8+$10} END {print s+0}' <<<"$out")"
    non2xx="$(awk '/Non-2xx/ {print $NF}' <<<"$out")"
    echo "${rps:-0} $((errs + ${non2xx:-0}))"
}
# Two rounds, taken in turn so that a burst of load from elsewhere does not favour one side;
# the best round of each counts, the errors of every round add up.
ours_rps=0 ours_errors=0 nginx_rps=0 nginx_errors=0
for _ in 1 2; do
    for side in ours nginx; do
        port_var="${side}_port"
        read -r rps errs <<<"$(run_wrk "http://127.0.0.1:${!port_var}/hello")"
        best_var="${side}_rps" err_var="${side}_errors"
        if python3 -c "import sys; sys.exit(0 if float('$rps') > float('${!best_var}') else 1)"; then
            printf -v "$best_var" '%s' "$rps"
        fi
        printf -v "$err_var" '%s' "$((${!err_var} + errs))"
    done
done

if ! kill -0 "$ours_pid" 2>/dev/null; then
    echo "server_bench: our server died" >&2
    cat "$work/ours.err" >&2
    exit 1
fi

python3 - "$ours_bps" "$nginx_bps" "$ours_rps" "$nginx_rps" "$ours_errors" "$nginx_errors" <<'PY'
import sys
ob, nb, orps, nrps, oerr, nerr = (float(x) for x in sys.argv[1:])
mb = 1024 * 1024
a, b = ob / nb, orps / nrps
print(f"(a) 256 MB stream   ours {ob / mb:9.1f} MiB/s   nginx {nb / mb:9.1f} MiB/s   ratio {a:.2f} (goal >= 0.70: {'met' if a >= 0.7 else 'MISSED'})")
print(f"(b) wrk c=1000 10 s ours {orps:9.0f} req/s   nginx {nrps:9.0f} req/s   ratio {b:.2f} (goal >= 0.50: {'met' if b >= 0.5 else 'MISSED'})")
print(f"    errors          ours {int(oerr)}   nginx {int(nerr)} (goal: ours 0: {'met' if oerr == 0 else 'MISSED'})")
sys.exit(1 if oerr else 0)
PY
