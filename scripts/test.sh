#!/usr/bin/env bash
# Runs every test suite: native, sanitizers, Windows under Wine, front-end, fuzz (briefly)
# and a benchmark smoke run. Stops at the first red suite.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
started=$(date +%s)
step() { printf '\n==== %s (%ss)\n' "$*" "$(( $(date +%s) - started ))"; }

step "build: front-end, Linux, Linux with sanitizers, Windows"
scripts/build.sh linux-debug linux-asan linux-tsan windows-release

# What only the last steps need (the optimised build for the benchmarks' smoke run, the fuzz
# targets and their short runs) is built and run beside the suites, at the lowest priority:
# the end-to-end tests mostly wait on Wine and the browser, and this takes their idle
# processor time instead of a quarter of an hour of its own on a two-core machine.
mkdir -p build/beside
beside_groups=()
beside() { # name command... -> runs in the background; its log and exit code in build/beside/
  local name=$1
  shift
  rm -f "build/beside/$name.rc"
  # A session of its own, so a run that stops early can end it with everything it started.
  # The scheduler shares the processors between sessions before it looks inside them, so
  # the session's own share is lowered too. And the idle scheduling class, not only a nice
  # value: a nice process still holds a processor for its time slice when a test's process
  # wakes, and the Windows build under Wine wakes for every call to Wine's server (the
  # README's run test took three times as long beside two nice processes, and as long as
  # alone beside two idle ones).
  local idle=(chrt --idle 0)
  "${idle[@]}" true 2>/dev/null || idle=()
  setsid bash -c 'echo 19 >/proc/self/autogroup 2>/dev/null
    "${@:2}" >"build/beside/$1.log" 2>&1; echo $? >"build/beside/$1.rc"' _ "$name" "${idle[@]}" nice -n 19 "$@" &
  beside_groups+=("$!")
}
stop_beside() {
  local group
  for group in "${beside_groups[@]}"; do kill -- "-$group" 2>/dev/null || true; done
}
trap stop_beside EXIT
# Waits for one of them, shows its log and stops the run when it failed.
await_beside() {
  local name=$1
  while [ ! -f "build/beside/$name.rc" ]; do sleep 1; done
  cat "build/beside/$name.log"
  [ "$(cat "build/beside/$name.rc")" = 0 ] || { echo "$name failed (log: build/beside/$name.log)" >&2; exit 1; }
}
cmake --preset linux-release >/dev/null
beside linux-release cmake --build --preset linux-release -j "$(nproc)"
# Half the processors for the fuzzers: even in the idle class, every processor busy slowed the
# suites in front (the machine's caches and memory are shared), and one at a time on two
# processors still ends well within the end-to-end tests.
if [ -x fuzz/run.sh ]; then beside fuzz env FUZZ_JOBS=$(( $(nproc) > 2 ? $(nproc) / 2 : 1 )) fuzz/run.sh; fi

step "the include check's own tests"
python3 tests/tools/check_layers_test.py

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
trap 'cleanup; stop_beside' EXIT

step "Windows build under Wine"
ctest --preset windows-release

for extra in backend/test.sh tests/e2e/run.sh; do
  if [ -x "$extra" ]; then
    step "$extra"
    # Each step may run in a network namespace of its own; a Wine server left by the step
    # before would create the new step's sockets in the old namespace.
    cleanup
    "$extra"
  fi
done

if [ -x fuzz/run.sh ]; then
  step "fuzz/run.sh (built and run beside the suites above)"
  await_beside fuzz
fi

if [ -x bench/smoke.sh ]; then
  step "build: Linux optimised (beside the suites above), then bench/smoke.sh"
  await_beside linux-release
  cleanup
  bench/smoke.sh
fi

step "all green"
