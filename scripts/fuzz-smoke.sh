#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz preset: clang, ASan+UBSan) and runs each
# for a bounded time on its seed corpus; any finding fails the script.
# FUZZ_SECONDS sets the time per target (default 30). Findings are kept in
# build/fuzz/findings/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-30}
build=build/fuzz

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target fuzz_info fuzz_load fuzz_save fuzz_corpus

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

status=0
for target in fuzz_info fuzz_load fuzz_save; do
  case $target in fuzz_save) seeds=$build/fuzz/corpus/save ;; *) seeds=$build/fuzz/corpus/psd ;; esac
  # The run's own corpus grows in a scratch copy; the seeds stay as generated.
  work=$build/fuzz/smoke/$target
  findings=$build/findings/$target
  rm -rf "$work"
  mkdir -p "$work" "$findings"
  cp "$seeds"/* "$work"/
  echo "== $target: ${seconds}s"
  if ! "$build/fuzz/$target" "$work" fuzz/regressions/$target -dict=fuzz/psd.dict \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
      -artifact_prefix="$findings/" -print_final_stats=1 2>"$build/$target.log"; then
    echo "$target: FAILED; see $build/$target.log and $findings/" >&2
    tail -n 40 "$build/$target.log" >&2
    status=1
  else
    grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)|cov:' "$build/$target.log" | tail -n 3
  fi
done
exit $status
