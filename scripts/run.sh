#!/usr/bin/env bash
# Builds the Linux program and starts it with its window.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh linux-debug

# The program opens its window in Edge or Chrome found on the search path. Debian ships
# Chromium under its own name, so on a desktop a "chrome" on PATH hands it the same
# arguments (as root Chromium refuses to start without --no-sandbox).
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && ! command -v chrome >/dev/null 2>&1 && command -v chromium >/dev/null 2>&1; then
  shim=build/linux/browser-shim
  mkdir -p "$shim"
  cat > "$shim/chrome" <<'SH'
#!/bin/sh
if [ "$(id -u)" -eq 0 ]; then exec chromium --no-sandbox "$@"; fi
exec chromium "$@"
SH
  chmod +x "$shim/chrome"
  export PATH="$(pwd)/$shim:$PATH"
fi
exec build/linux/vorlix "$@"
