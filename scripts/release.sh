#!/usr/bin/env bash
# The Windows release: builds the program, packs the per-user installer with NSIS and writes
# beside it its SHA-256 and the update manifest the self-updater reads.
#   scripts/release.sh [--no-build] [INSTALLER_URL]
# INSTALLER_URL is where the installer will be downloaded from (the manifest's "url");
# by default the file name alone, to be completed when it is published.
# Output: build/release/VorlixSetup-<version>.exe, .sha256 and manifest.json.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=1
if [ "${1:-}" = "--no-build" ]; then build=0; shift; fi
version=$(sed -n 's/.*VERSION = "\([0-9.]*\)".*/\1/p' src/core/base/version.h | head -1)
[ -n "$version" ] || { echo "release: no version in src/core/base/version.h" >&2; exit 1; }
setup="VorlixSetup-$version.exe"
url=${1:-$setup}

[ "$build" -eq 1 ] && scripts/build.sh windows-release
out="$root/build/release"
mkdir -p "$out"
python3 packaging/make_icon.py "$out/vorlix.ico"
makensis -V2 -DSOURCE="$root/build/windows" -DOUTFILE="$out/$setup" -DICON="$out/vorlix.ico" -DVERSION="$version" \
    packaging/installer.nsi
sha=$(sha256sum "$out/$setup" | cut -d' ' -f1)
size=$(stat -c %s "$out/$setup")
printf '%s  %s\n' "$sha" "$setup" >"$out/$setup.sha256"
python3 - "$out/manifest.json" "$version" "$url" "$sha" "$size" <<'PY'
import json, sys
path, version, url, sha, size = sys.argv[1:]
manifest = {"version": version, "url": url, "sha256": sha, "size": int(size),
            "notes": f"Что нового в {version}\n"}
with open(path, "w", encoding="utf-8") as f:
    json.dump(manifest, f, ensure_ascii=False, indent=2)
    f.write("\n")
PY
echo "release: $out/$setup ($size bytes, sha256 $sha)"
