#!/usr/bin/env bash
# Runs the Windows test binary under Wine with the stub tools first on the Wine PATH.
#
#   tests/win/run.sh <vorlix_win_tests.exe> [gtest arguments...]
#
# The prefix is <build>/wineprefix (VORLIX_WINEPREFIX overrides it), created on first use.
# A caller that runs several suites sources this file and brackets them itself:
#
#   source tests/win/run.sh
#   vorlix_wine_env build/windows && vorlix_wine_start
#   ... ctest --preset windows-release ...
#   vorlix_wine_stop
#
# Run on its own, the script stops the wineserver only if it started it.

# vorlix_wine_env <build dir>: exports the Wine settings the suite runs with.
vorlix_wine_env() {
  local build_dir
  build_dir=$(cd "$1" && pwd) || return 1
  export WINEPREFIX="${VORLIX_WINEPREFIX:-$build_dir/wineprefix}"
  export WINEDEBUG=-all
  # Nothing may need a window, and no Mono or Gecko installer may be offered.
  export DISPLAY=
  export WINEDLLOVERRIDES="mscoree,mshtml="
  local stubs="${VORLIX_STUB_BIN:-$build_dir/tests/win/stubs}"
  # Wine's Z: drive is the Unix root, so the Windows spelling needs no call into Wine.
  VORLIX_STUB_BIN_WIN="Z:${stubs//\//\\}"
  export VORLIX_STUB_BIN_WIN
  export WINEPATH="$VORLIX_STUB_BIN_WIN"
}

# vorlix_wine_start: creates the prefix when missing and keeps one wineserver alive until
# vorlix_wine_stop. Sets VORLIX_WINE_STARTED=1 when this call started that server.
vorlix_wine_start() {
  VORLIX_WINE_STARTED=0
  mkdir -p "$WINEPREFIX"
  # Started before wineboot, so that the prefix creation already uses the persistent server.
  # Status 2 means a server for this prefix is already running (the caller's).
  local rc=0
  wineserver -p || rc=$?
  if [ "$rc" -eq 0 ]; then
    VORLIX_WINE_STARTED=1
  elif [ "$rc" -ne 2 ]; then
    echo "wineserver -p failed with status $rc" >&2
    return 1
  fi
  if [ ! -f "$WINEPREFIX/.update-timestamp" ] || [ ! -e "$WINEPREFIX/drive_c/windows/system32/cmd.exe" ]; then
    local started=$SECONDS
    echo "Creating the Wine prefix $WINEPREFIX ..." >&2
    if ! wineboot -i >"$WINEPREFIX/../wineboot.log" 2>&1; then
      echo "wineboot -i failed; see $WINEPREFIX/../wineboot.log" >&2
      return 1
    fi
    echo "Wine prefix ready in $((SECONDS - started)) s" >&2
  fi
}

# vorlix_wine_stop: ends the prefix's wineserver and every Wine process in it.
vorlix_wine_stop() {
  wineserver -k 2>/dev/null || true
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  if [ $# -lt 1 ]; then
    echo "usage: $0 <vorlix_win_tests.exe> [gtest arguments...]" >&2
    exit 2
  fi
  test_exe=$1
  shift
  build_dir=${VORLIX_WIN_BUILD:-$(dirname "$test_exe")/../..}
  vorlix_wine_env "$build_dir"
  vorlix_wine_start
  if [ "$VORLIX_WINE_STARTED" = 1 ]; then
    trap vorlix_wine_stop EXIT
  fi
  # Wine runs as a background job so that a signal (ctest's time-out, Ctrl+C) arrives at
  # once, ends the test process and still runs the EXIT trap.
  wine_pid=
  trap '[ -n "$wine_pid" ] && kill "$wine_pid" 2>/dev/null; exit 143' TERM
  trap '[ -n "$wine_pid" ] && kill "$wine_pid" 2>/dev/null; exit 130' INT
  started=$SECONDS
  rc=0
  wine "$test_exe" "$@" &
  wine_pid=$!
  wait "$wine_pid" || rc=$?
  echo "Wine suite finished in $((SECONDS - started)) s with status $rc" >&2
  exit "$rc"
fi
