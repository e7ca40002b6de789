#!/usr/bin/env bash
# Runs compare.sh against the stand-in static server built from bench/http/static_server.cpp,
# serving a 50 KB file from a temporary folder.
#   bench/http/demo.sh [--smoke] <path of vorlix_bench_http_server>
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
args=()
[[ ${1:-} == --smoke ]] && { args+=(--smoke); shift; }
[[ $# -eq 1 && -x $1 ]] || { echo "usage: $0 [--smoke] <vorlix_bench_http_server>" >&2; exit 2; }
exe=$1

tmp=$(mktemp -d)
pid=
cleanup() {
    local rc=$?
    if [[ -n $pid ]]; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    rm -rf "$tmp"
    exit "$rc"
}
trap cleanup EXIT

mkdir "$tmp/web"
head -c 51200 /dev/urandom >"$tmp/web/asset-50k.bin"
"$exe" "$tmp/web" "$tmp/port" &
pid=$!
for _ in $(seq 100); do
    [[ -s $tmp/port ]] && break
    kill -0 "$pid" 2>/dev/null || { echo "demo: the server did not start" >&2; exit 1; }
    sleep 0.05
done
[[ -s $tmp/port ]] || { echo "demo: the server wrote no port" >&2; exit 1; }
"$here/compare.sh" "${args[@]}" "http://127.0.0.1:$(cat "$tmp/port")/asset-50k.bin" "$tmp/web"
