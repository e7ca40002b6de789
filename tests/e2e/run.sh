#!/usr/bin/env bash
# End-to-end and browser tests against the running programs.
set -euo pipefail
cd "$(dirname "$0")/../.."
# As root the tests run in a network namespace of their own, with only a loopback: a
# program that already serves 47823 on this machine (a developer's own, a second test run)
# can then never answer in place of the one under test.
if [ -z "${VORLIX_E2E_NETNS:-}" ] && [ "$(id -u)" -eq 0 ] && command -v ip >/dev/null \
   && unshare --net true 2>/dev/null; then
  exec env VORLIX_E2E_NETNS=1 unshare --net bash -c 'ip link set lo up && exec "$0"' "$0"
fi
# Wine's server creates the programs' sockets itself: one still running from outside this
# namespace would put them where the tests cannot reach.
WINEPREFIX="${WINEPREFIX:-$PWD/build/windows/wineprefix}" wineserver -k >/dev/null 2>&1 || true
# Each script's time, so a slow machine shows where its minutes went.
timed() {
  local started=$SECONDS
  "$@"
  echo "e2e: $* took $(( SECONDS - started )) s"
}
timed python3 tests/e2e/e2e.py linux run wine wine_tweaks wine_library install
timed python3 tests/e2e/journal_kill.py 10
timed python3 tests/e2e/web_services.py
timed python3 tests/e2e/auth.py
timed python3 tests/e2e/board.py
if [ -f tests/e2e/browser.mjs ]; then
  timed node tests/e2e/browser.mjs
fi
timed node tests/e2e/framing.mjs
