#!/usr/bin/env bash
# Builds the Windows program of REV (default HEAD) in a temporary worktree and checks that
# GET /api/state on the fixture PC answers the same bytes as build/windows does.
#   bench/state_same.sh [REV]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rev=${1:-HEAD}
work=$(mktemp -d)
trap 'git -C "$root" worktree remove --force "$work/src" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
git -C "$root" worktree add --detach "$work/src" "$rev" >/dev/null
cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORLIX_BENCH=OFF -DVORLIX_TESTS=OFF \
    -DCMAKE_TOOLCHAIN_FILE="$work/src/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$work/build" --target vorlix_app -j "$(nproc)" >/dev/null
export WINEPREFIX=${WINEPREFIX:-$root/build/windows/wineprefix}
python3 "$root/bench/state_same.py" "$work/build" "$root/build/windows"
