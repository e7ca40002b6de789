#!/usr/bin/env bash
# The real program's local server under load: GET /api/version, and a 50 KB static file
# against the same file from python3 -m http.server (bench/http/compare.sh), with wrk.
#   bench/server.sh [--smoke]
set -euo pipefail
cd "$(dirname "$0")/.."
mode=()
duration=10s
[[ ${1:-} == --smoke ]] && { mode=(--smoke); duration=2s; }

web=build/linux/web
asset="$web/bench-50k.bin"
head -c 51200 /dev/urandom >"$asset"
fifo=$(mktemp -u)
mkfifo "$fifo"
out=$(mktemp)
# --no-watch keeps the program up until a line arrives on its standard input.
DISPLAY= build/linux/vorlix --no-watch <"$fifo" >"$out" 2>/dev/null &
pid=$!
exec 3>"$fifo"
cleanup() {
    local rc=$?
    echo >&3 || true
    exec 3>&-
    wait "$pid" 2>/dev/null || true
    rm -f "$fifo" "$out" "$asset"
    exit "$rc"
}
trap cleanup EXIT
for _ in $(seq 100); do
    grep -q 'http://127.0.0.1' "$out" 2>/dev/null && break
    sleep 0.1
done
base=$(grep -o 'http://127\.0\.0\.1:[0-9]*/' "$out" | head -n 1)
[[ -n $base ]] || { echo "bench: the program printed no address" >&2; exit 1; }

echo "GET /api/version, wrk -t2 -c16 -d$duration"
wrk -t2 -c16 -d"$duration" --latency "${base}api/version" | grep -E 'Requests/sec|99%'
bench/http/compare.sh "${mode[@]}" "${base}bench-50k.bin" "$web"
