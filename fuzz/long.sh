#!/usr/bin/env bash
# The long fuzzing run: every target (or the ones named) for a fixed number of executions
# under AddressSanitizer and UndefinedBehaviorSanitizer, a few at a time, then the inputs it
# grew that reach new code merged into fuzz/corpus/<name>/.
#   fuzz/long.sh [target...]     FUZZ_RUNS (default 10000000), FUZZ_JOBS (default 4),
#                                FUZZ_MAX_SECONDS (a time cap per target, default none),
#                                FUZZ_FORKS (worker processes per target, default 1: libFuzzer's
#                                fork mode, which counts executions over all of them)
# Per-target logs and a summary (executions, findings) land in build/fuzz/long/.
# Not part of the test command: `make fuzz-long`.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=${FUZZ_RUNS:-10000000}
jobs=${FUZZ_JOBS:-4}
max_seconds=${FUZZ_MAX_SECONDS:-0}
forks=${FUZZ_FORKS:-1}
build="$root/build/fuzz"
out="$build/long"

# run.sh builds the targets; zero seconds runs none of them.
"$root/fuzz/run.sh" 0 >/dev/null
mkdir -p "$out"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for corpus in "$root"/fuzz/corpus/*/; do targets+=("$(basename "$corpus")"); done
fi

one() {
    local name=$1 exe="$build/fuzz/fuzz_$1" work="$out/work/$1" artifacts="$out/artifacts/$1"
    # The work folder is kept between runs, so a run cut short by the cap resumes its corpus.
    rm -rf "$artifacts"
    mkdir -p "$work" "$artifacts"
    local rc=0 fork=()
    [ "$forks" -gt 1 ] && fork=(-fork="$forks")
    "$exe" "${fork[@]}" -runs="$runs" -max_total_time="$max_seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$artifacts/" "$work" "$root/fuzz/corpus/$name" >"$out/$name.log" 2>&1 || rc=$?
    # Only inputs that reach code the corpus does not yet reach join it (edges, not hit
    # counts, so the corpus stays a few hundred small files), beside the named seeds.
    "$exe" -merge=1 -use_counters=0 "$root/fuzz/corpus/$name" "$work" >"$out/$name.merge.log" 2>&1 || true
    local execs findings
    execs=$(grep -E '^stat::number_of_executed_units' "$out/$name.log" | awk '{print $2}' | tail -n 1 || true)
    # Fork mode prints no final stats; its last progress line carries the total.
    [ -n "$execs" ] || execs=$(grep -oE '^#[0-9]+' "$out/$name.log" | tail -n 1 | tr -d '#' || true)
    findings=$(find "$artifacts" -type f | wc -l)
    printf '%s\t%s\t%s\t%s\n' "$name" "${execs:-?}" "$findings" "$rc" >"$out/$name.summary"
}

running=0
for name in "${targets[@]}"; do
    [ -x "$build/fuzz/fuzz_$name" ] || { echo "fuzz: no target fuzz_$name" >&2; exit 1; }
    one "$name" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        wait -n || true
        running=$((running - 1))
    fi
done
wait

status=0
printf 'target\texecutions\tfindings\texit\n'
for name in "${targets[@]}"; do
    cat "$out/$name.summary"
    read -r _ _ findings rc <"$out/$name.summary"
    [ "$findings" = 0 ] && [ "$rc" = 0 ] || status=1
done
exit $status
