#!/usr/bin/env bash
# Builds the front-end and the given CMake presets (default: linux-debug).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -f ui/package.json ]; then
  (cd ui && npm run --silent build)
fi
presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(linux-debug)
jobs=$(nproc)
for p in "${presets[@]}"; do
  cmake --preset "$p" >/dev/null
  cmake --build --preset "$p" -j "$jobs"
done
