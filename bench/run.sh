#!/usr/bin/env bash
# make bench: every benchmark next to its peer (bench/peers.py), on the optimised build, in a
# network namespace of its own so no other program on the machine can answer or compete on
# its loopback.
#   bench/run.sh [--smoke] [peers.py options]
#   bench/run.sh --wine-only start,clients   (just those Windows rows, on the Windows build)
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${VORLIX_BENCH_NETNS:-}" ] && [ "$(id -u)" -eq 0 ] && command -v ip >/dev/null \
   && unshare --net true 2>/dev/null; then
  exec env VORLIX_BENCH_NETNS=1 unshare --net bash -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi
export PATH=$PATH:/usr/sbin  # nginx lives there, outside an ordinary user's PATH
for tool in nginx wrk x86_64-w64-mingw32-gcc; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (scripts/deps.sh installs it)" >&2; exit 1; }
done
[[ " $* " == *" --wine-only "* ]] || [ -x build/linux-release/vorlix ] || { echo "bench: build linux-release first (scripts/build.sh linux-release)" >&2; exit 1; }
[ -f build/windows/Vorlix.exe ] || { echo "bench: build windows-release first" >&2; exit 1; }
export WINEPREFIX=${WINEPREFIX:-$PWD/build/windows/wineprefix}
# Wine's server creates the programs' sockets itself: one left running from another network
# namespace (an earlier test step's) would put this run's sockets out of its reach.
wineserver -k >/dev/null 2>&1 || true
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
python3 bench/peers.py "$@"
