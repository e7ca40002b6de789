#!/usr/bin/env bash
# Builds the Linux program and starts it with its window.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh linux-debug
exec build/linux/vorlix "$@"
