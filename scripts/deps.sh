#!/usr/bin/env bash
# Idempotent set-up: installs only the Debian packages that are missing, then the
# front-end's npm packages when the lock file changed. Safe to run before every build.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  cmake ninja-build g++ make pkg-config ccache
  mingw-w64 g++-mingw-w64-x86-64-posix libz-mingw-w64-dev
  wine wine64
  nlohmann-json3-dev zlib1g-dev libssl-dev libcurl4-openssl-dev libxml2-dev
  libgtest-dev googletest libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  python3 wrk curl iproute2 nsis fio
  chromium xvfb xdotool
  nginx
  postgresql-15
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
# Node.js may come from another packaging than Debian's; what matters is that it runs.
if ! command -v node >/dev/null 2>&1; then missing+=(nodejs); fi
if ! command -v npm >/dev/null 2>&1; then missing+=(npm); fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "deps: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Front-end packages: reinstall only when package-lock.json changed since the last install.
if [ -f ui/package-lock.json ]; then
  stamp=ui/node_modules/.vorlix-lock
  if [ ! -f "$stamp" ] || ! cmp -s ui/package-lock.json "$stamp"; then
    (cd ui && npm ci --no-audit --no-fund)
    cp ui/package-lock.json "$stamp"
  fi
fi

# The backend stand-in's packages, the same way.
if [ -f backend/package-lock.json ]; then
  stamp=backend/node_modules/.vorlix-lock
  if [ ! -f "$stamp" ] || ! cmp -s backend/package-lock.json "$stamp"; then
    (cd backend && npm ci --no-audit --no-fund)
    cp backend/package-lock.json "$stamp"
  fi
fi
