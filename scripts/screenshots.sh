#!/usr/bin/env bash
# `make screenshots`: runs the browser test, whose Windows part clicks through every screen
# of the fixture PC (the demo PC of `make run`), and copies the README's screenshots from its
# output (build/screenshots/) to docs/screenshots/.
set -euo pipefail
cd "$(dirname "$0")/.."
# As in the end-to-end tests: as root, a network namespace with only a loopback, so that
# another program on 47823 cannot answer in place of the one photographed.
if [ -z "${VORLIX_E2E_NETNS:-}" ] && [ "$(id -u)" -eq 0 ] && unshare --net true 2>/dev/null; then
  exec env VORLIX_E2E_NETNS=1 unshare --net bash -c 'ip link set lo up && exec "$0"' "$0"
fi
scripts/build.sh linux-debug windows-release

source tests/win/run.sh
vorlix_wine_env build/windows
vorlix_wine_start
if [ "$VORLIX_WINE_STARTED" = 1 ]; then trap vorlix_wine_stop EXIT; fi

rm -rf build/screenshots
node tests/e2e/browser.mjs

mkdir -p docs/screenshots
for name in home tweaks pc library game-page; do
  cp "build/screenshots/$name-1280x800.png" "docs/screenshots/$name.png"
done
echo "screenshots: docs/screenshots/ refreshed from build/screenshots/"
