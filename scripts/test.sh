#!/usr/bin/env bash
# Runs every test suite: native, sanitizers, Windows under Wine, front-end, fuzz (briefly)
# and a benchmark smoke run. Stops at the first red suite.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
started=$(date +%s)
step() { printf '\n==== %s (%ss)\n' "$*" "$(( $(date +%s) - started ))"; }

step "build: front-end, Linux, Linux with sanitizers, Linux optimised, Windows"
scripts/build.sh linux-debug linux-asan linux-tsan linux-release windows-release

if [ -f ui/package.json ]; then
  step "front-end unit tests"
  (cd ui && npm test --silent)
fi

step "native unit tests"
ctest --preset linux-debug -j "$(nproc)"

step "native unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
ctest --preset linux-asan -j "$(nproc)"

# ctest runs each test in a process of its own; the suite must also pass as one process,
# in any order, since every test builds the state it needs.
for seed in 1 2 3; do
  step "native suite as one shuffled binary (seed $seed)"
  build/linux/tests/vorlix_unit_tests --gtest_shuffle --gtest_random_seed="$seed" --gtest_brief=1
done

step "native suite under ThreadSanitizer, shuffled"
TSAN_OPTIONS="halt_on_error=1" build/linux-tsan/tests/vorlix_unit_tests --gtest_shuffle --gtest_random_seed=4 --gtest_brief=1

# One fresh Wine prefix per run, shared by every suite that runs the Windows build.
export WINEPREFIX="$root/build/windows/wineprefix"
rm -rf "$WINEPREFIX"
cleanup() { WINEPREFIX="$WINEPREFIX" wineserver -k >/dev/null 2>&1 || true; }
trap cleanup EXIT

step "Windows build under Wine"
ctest --preset windows-release

for extra in backend/test.sh tests/e2e/run.sh fuzz/run.sh bench/smoke.sh; do
  if [ -x "$extra" ]; then
    step "$extra"
    # Each step may run in a network namespace of its own; a Wine server left by the step
    # before would create the new step's sockets in the old namespace.
    cleanup
    "$extra"
  fi
done

step "all green"
