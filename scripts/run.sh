#!/usr/bin/env bash
# `make run`: installs what is missing, builds, and starts the product, Vorlix.exe under
# Wine, on the demo PC (scripts/demo_pc.py), one line per step with its elapsed time.
#   scripts/run.sh [--fresh]      --fresh: a new demo PC instead of the kept one
set -euo pipefail
cd "$(dirname "$0")/.."
started=$(date +%s)
log=build/logs/run.log
mkdir -p "$(dirname "$log")"
: >"$log"
echo "make run: Vorlix.exe under Wine on the demo PC (details of each step: $log)"
# Python comes with the packages, so this first step is the only one in shell.
printf '  [%4d s] %s ... ' 0 "checking the Debian and npm packages, installing those missing (the first time: minutes)"
if scripts/deps.sh >>"$log" 2>&1; then
  printf 'done in %d s\n' $(($(date +%s) - started))
else
  printf 'failed after %d s\n' $(($(date +%s) - started))
  tail -n 30 "$log" | sed 's/^/    | /'
  exit 1
fi
exec python3 scripts/demo_pc.py --since "$started" --log "$log" "$@"
