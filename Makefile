# The two commands of the README (run, test), and the further targets it lists under "More".
.PHONY: run test deps build run-fresh run-native screenshots release bench soak fuzz-long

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

# Every benchmark next to its peer on the optimised build; rewrites docs/performance.md.
bench: deps
	scripts/build.sh linux-release windows-release
	bench/run.sh

# The Windows build under Wine with the front-end's polling and heavy operations in a loop,
# bounded (SOAK_MINUTES, default 30); the curve lands in build/soak/soak.svg.
SOAK_MINUTES ?= 30
soak: deps
	scripts/build.sh windows-release
	python3 tests/e2e/soak.py $(SOAK_MINUTES)

# Every fuzz target for ten million executions (FUZZ_RUNS, FUZZ_JOBS, FUZZ_MAX_SECONDS).
fuzz-long:
	fuzz/long.sh
