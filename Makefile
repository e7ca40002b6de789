# The two commands of the README. Each starts with the idempotent dependency step.
.PHONY: run test deps build

run: deps
	scripts/run.sh

test: deps
	scripts/test.sh

deps:
	scripts/deps.sh

build: deps
	scripts/build.sh linux-debug windows-release
