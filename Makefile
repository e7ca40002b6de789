# The two commands of the README (run, test), and the further targets it lists under "More".
.PHONY: run test deps build run-fresh run-native screenshots release

# The product under Wine on the demo PC; the script does its own dependency step, timed.
run:
	@scripts/run.sh

test: deps
	scripts/test.sh

deps:
	scripts/deps.sh

build: deps
	scripts/build.sh linux-debug windows-release

run-fresh:
	@scripts/run.sh --fresh

run-native: deps
	scripts/run-native.sh

screenshots: deps
	scripts/screenshots.sh

# The Windows release: the installer, its SHA-256 and the update manifest in build/release.
release: deps
	scripts/release.sh
