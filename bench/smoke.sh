#!/usr/bin/env bash
# A short run of every benchmark, so none of them can rot. Not a pass/fail of speed.
set -euo pipefail
cd "$(dirname "$0")/.."
bench/server.sh --smoke
bench/run.sh --smoke
build/linux/bench/cleaner/vorlix_bench_cleaner --files 2000 --temp 1000
