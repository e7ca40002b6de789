#!/usr/bin/env bash
# End-to-end and browser tests against the running programs.
set -euo pipefail
cd "$(dirname "$0")/../.."
python3 tests/e2e/e2e.py linux wine wine_tweaks wine_library
python3 tests/e2e/journal_kill.py 20
if [ -f tests/e2e/browser.mjs ]; then
  node tests/e2e/browser.mjs
fi
