#!/usr/bin/env bash
# A short run of every benchmark, so none of them can rot. Not a pass/fail of speed.
set -euo pipefail
cd "$(dirname "$0")/.."
bench/server.sh --smoke
build/linux/bench/steam/vorlix_bench_steam --manifests 200 --rounds 2
python3 bench/state_latency.py linux 100
python3 bench/state_latency.py wine 50
build/linux/bench/cleaner/vorlix_bench_cleaner --files 2000 --temp 1000
