#!/usr/bin/env bash
# `make run-native`: the Linux build, for development. Its platform layer answers neutrally
# (no hardware, no games, tweaks refused); `make run` shows the product.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh linux-debug

# The program opens its window in Edge or Chrome found on the search path. Debian ships
# Chromium under its own name, so on a desktop a "chrome" on PATH hands it the same
# arguments (as root Chromium refuses to start without --no-sandbox).
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  if ! command -v chrome >/dev/null 2>&1 && command -v chromium >/dev/null 2>&1; then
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
else
  # Without a window the program waits for a page to ping it and ends after two minutes
  # without one.
  echo "run-native: no desktop; open http://127.0.0.1:47823/ within two minutes, or the program ends"
fi
exec build/linux/vorlix "$@"
