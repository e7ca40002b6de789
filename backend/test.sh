#!/usr/bin/env bash
# The backend's tests (migrations and row-level rules, the stand-in, the ai-chat function)
# on one PostgreSQL 15 cluster started for the run in a temporary folder and stopped after.
set -euo pipefail
cd "$(dirname "$0")"
# The function's types as the service's runtime checks them at deploy.
node_modules/.bin/tsc -p .
exec node dev/pg.mjs --run -- node --test --test-reporter=dot test/*.test.mjs
