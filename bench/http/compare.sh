#!/usr/bin/env bash
# Requests per second and p99 latency of GET <url> on our server, against the same file from
# `python3 -m http.server` on 127.0.0.1 in the same run, measured with wrk; prints the ratios.
#   bench/http/compare.sh [--smoke] [--duration 10s] [--connections 16] <url> <web-folder>
# <url> is http://127.0.0.1:PORT/<path> on the running server; <web-folder>/<path> must be the
# file it serves (e.g. a 50 KB asset), so python serves the very same bytes.
# --smoke: a 2-second run per server, to prove the harness still works.
set -euo pipefail

usage() { sed -n '2,7s/^# \{0,1\}//p' "$0"; exit 2; }
die() { echo "compare: $*" >&2; exit 1; }

duration=10s
connections=16
threads=2
while [[ $# -gt 0 ]]; do
    case $1 in
    --smoke) duration=2s; shift ;;
    --duration) duration=$2; shift 2 ;;
    --connections) connections=$2; shift 2 ;;
    -h | --help) usage ;;
    -*) usage ;;
    *) break ;;
    esac
done
[[ $# -eq 2 ]] || usage
url=$1
web=$2
command -v wrk >/dev/null || die "wrk is not installed (Debian package wrk)"
[[ $url =~ ^http://127\.0\.0\.1:[0-9]+(/[^#]*)$ ]] || die "the URL must be http://127.0.0.1:PORT/path"
path=${BASH_REMATCH[1]}
file_path=${path%%\?*}
file="$web/${file_path#/}"
[[ -f $file ]] || die "$file does not exist"

tmp=$(mktemp -d)
py_pid=
cleanup() {
    local rc=$?
    if [[ -n $py_pid ]]; then
        kill "$py_pid" 2>/dev/null || true
        wait "$py_pid" 2>/dev/null || true
    fi
    rm -rf "$tmp"
    exit "$rc"
}
trap cleanup EXIT

python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$web" >"$tmp/python.log" 2>&1 &
py_pid=$!
py_port=
for _ in $(seq 100); do
    py_port=$(sed -n 's/.* port \([0-9][0-9]*\).*/\1/p' "$tmp/python.log" | head -n 1)
    [[ -n $py_port ]] && break
    kill -0 "$py_pid" 2>/dev/null || die "python3 -m http.server did not start: $(cat "$tmp/python.log")"
    sleep 0.1
done
[[ -n $py_port ]] || die "python3 -m http.server did not report its port"
py_url="http://127.0.0.1:$py_port$path"

# Only a server that returns the file exactly is worth timing.
for u in "$url" "$py_url"; do
    curl -sf --max-time 5 -o "$tmp/body" "$u" || die "GET $u failed"
    cmp -s "$tmp/body" "$file" || die "GET $u does not return $file"
done

# Both servers close after each reply (HTTP/1.0); saying so keeps wrk from counting each close
# as a read error.
measure() { # name url -> "req/s p99-ms"
    wrk -t"$threads" -c"$connections" -d"$duration" --latency -H 'Connection: close' "$2" >"$tmp/$1.wrk" 2>&1 ||
        die "wrk failed on $2: $(cat "$tmp/$1.wrk")"
    if grep -q 'Non-2xx or 3xx responses' "$tmp/$1.wrk"; then
        cat "$tmp/$1.wrk" >&2
        die "$1 answered errors"
    fi
    grep -E 'Socket errors' "$tmp/$1.wrk" | sed "s/^ */  $1: /" >&2 || true
    awk '
        function ms(v) { if (v ~ /us$/) return v / 1000; if (v ~ /ms$/) return v + 0; if (v ~ /s$/) return v * 1000; return v + 0 }
        /^Requests\/sec:/ { rps = $2 }
        $1 == "99%" { p99 = ms($2) }
        END { if (rps == "" || p99 == "") exit 1; printf "%s %.3f\n", rps, p99 }
    ' "$tmp/$1.wrk" || die "cannot read wrk output: $(cat "$tmp/$1.wrk")"
}

read -r our_rps our_p99 < <(measure vorlix "$url")
read -r py_rps py_p99 < <(measure python "$py_url")

size=$(wc -c <"$file")
echo "GET $path ($size bytes), wrk -t$threads -c$connections -d$duration"
printf '%-8s %12s %12s\n' server 'req/s' 'p99 ms'
printf '%-8s %12.1f %12.3f\n' vorlix "$our_rps" "$our_p99" python "$py_rps" "$py_p99"
awk -v a="$our_rps" -v b="$py_rps" -v c="$our_p99" -v d="$py_p99" \
    'BEGIN { printf "ratio vorlix/python: req/s %.3gx, p99 %.3gx\n", a / b, (d > 0 ? c / d : 0) }'
