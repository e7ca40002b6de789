#!/usr/bin/env bash
# End-to-end and browser tests against the running programs.
set -euo pipefail
cd "$(dirname "$0")/../.."
python3 tests/e2e/e2e.py linux run wine wine_tweaks wine_library
if [ -f tests/e2e/browser.mjs ]; then
  node tests/e2e/browser.mjs
fi
