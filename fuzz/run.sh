#!/usr/bin/env bash
# Builds every fuzz target with clang and libFuzzer in build/fuzz and runs each one for a
# bounded time on its seed corpus (fuzz/corpus/<name>). Exits non-zero when a target crashes,
# leaks, times out or fails to build; the reproducer lands in build/fuzz/artifacts/<name>/.
#   fuzz/run.sh [seconds per target, default 10]        (or FUZZ_SECONDS=...; 0: build only)
# Needs clang++ with the libFuzzer runtime: Debian 12 packages clang-14 and libclang-rt-14-dev.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-${FUZZ_SECONDS:-10}}
build="$root/build/fuzz"
cxx=${FUZZ_CXX:-clang++}
cc=${FUZZ_CC:-clang}

probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' >"$probe/p.cpp"
if ! "$cxx" -fsanitize=fuzzer,address "$probe/p.cpp" -o "$probe/p" 2>"$probe/err"; then
    cat "$probe/err" >&2
    echo "fuzz: $cxx cannot build a libFuzzer target; install clang-14 libclang-rt-14-dev" >&2
    exit 2
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=48 \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
    -DVORLIX_FUZZ=ON -DVORLIX_TESTS=OFF -DVORLIX_BENCH=OFF >/dev/null
# Only the fuzz targets: the rest of the tree is not meant for this compiler.
cmake --build "$build" --target vorlix_fuzzers -j "${FUZZ_BUILD_JOBS:-$(nproc)}"
[ "$seconds" != 0 ] || exit 0

# One target per processor at a time: each is single-threaded, and the test command runs them
# all on machines with as few as two.
parallel=${FUZZ_JOBS:-$(nproc)}
run_one() { # corpus folder -> 0 when the target ran clean
    local corpus=$1 name exe work artifacts
    name=$(basename "$corpus")
    exe="$build/fuzz/fuzz_$name"
    if [[ ! -x "$exe" ]]; then
        echo "fuzz: no target fuzz_$name for corpus $corpus" >&2
        return 1
    fi
    # New inputs go to a work folder in the build tree, so the seed corpus in git stays small.
    work="$build/corpus/$name"
    artifacts="$build/artifacts/$name"
    mkdir -p "$work" "$artifacts"
    # The test command runs these at the lowest priority beside busy suites, where a quick
    # input can wait seconds for a processor; a hang still ends the run.
    if "$exe" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$artifacts/" "$work" "$corpus" >"$build/$name.log" 2>&1; then
        echo "fuzz: $name for ${seconds}s: $(grep -E '^stat::number_of_executed_units' "$build/$name.log" | awk '{print $2}') runs"
    else
        echo "fuzz: $name FAILED (log: $build/$name.log, reproducer in $artifacts/)" >&2
        tail -n 40 "$build/$name.log" >&2
        return 1
    fi
}

status=0
rm -f "$build"/*.failed
for corpus in "$root"/fuzz/corpus/*/; do
    while (( $(jobs -rp | wc -l) >= parallel )); do
        wait -n || true
    done
    ( run_one "$corpus" || touch "$build/$(basename "$corpus").failed" ) &
done
wait
if compgen -G "$build/*.failed" >/dev/null; then
    status=1
fi
exit $status
