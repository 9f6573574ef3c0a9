#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz preset: clang, ASan+UBSan) and runs each
# for a bounded time on its seed corpus and its saved regressions; any finding
# fails the script. Findings are written to build/fuzz/findings/<target>/.
#
# FUZZ_SECONDS  time per target (default 30)
# FUZZ_FORK     parallel fuzzing processes per target (default 1)
# FUZZ_TARGETS  which targets (default: fuzz_info fuzz_load fuzz_save fuzz_describe fuzz_save_layers)
# FUZZ_KEEP=1   go on from the corpus an earlier run grew, instead of the seeds
# FUZZ_PRESET   fuzz (64-bit, default) or fuzz32 (32-bit size_t, as the Windows DLL)
# FUZZ_CAPS=off no host cap on one block (the live cap stays), as a real host: the
#               sanitizer's allocator refuses blocks above 256 MiB instead, so size
#               wraps are not hidden
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-30}
fork=${FUZZ_FORK:-1}
targets=${FUZZ_TARGETS:-fuzz_info fuzz_load fuzz_save fuzz_describe fuzz_save_layers}
preset=${FUZZ_PRESET:-fuzz}
build=build/$preset

cmake --preset "$preset" >/dev/null
# shellcheck disable=SC2086
cmake --build --preset "$preset" --target $targets fuzz_corpus

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
timeout=10
if [ "${FUZZ_CAPS:-on}" = off ]; then
  export PSD_FUZZ_CAPS=off
  ASAN_OPTIONS=$ASAN_OPTIONS:max_allocation_size_mb=256
  # Without the block cap a file of a few hundred bytes can be a layer of
  # millions of rows: seconds of honest work under the sanitizers, not a hang.
  timeout=30
fi

extra=()
[ "$fork" -gt 1 ] && extra+=(-fork="$fork")
# FUZZ_RUNS=0: run the corpus (seeds, regressions, hostile inputs) once, no mutation.
[ -n "${FUZZ_RUNS:-}" ] && extra+=(-runs="$FUZZ_RUNS")

status=0
for target in $targets; do
  # The hostile test inputs (rows no host can hold) join the PSD targets' corpus.
  extraCorpus=()
  case $target in
    fuzz_save|fuzz_save_layers) seeds=$build/fuzz/corpus/save ;;
    *) seeds=$build/fuzz/corpus/psd; extraCorpus=(tests/fixtures/hostile) ;;
  esac
  # The run's corpus grows in a copy; the generated seeds stay as they are.
  work=$build/fuzz/grown/$target
  findings=$build/findings/$target
  if [ "${FUZZ_KEEP:-0}" != 1 ] || [ ! -d "$work" ]; then
    rm -rf "$work"
    mkdir -p "$work"
    cp "$seeds"/* "$work"/
  fi
  mkdir -p "$findings"
  echo "== $target ($preset, caps ${FUZZ_CAPS:-on}): ${seconds}s"
  if ! "$build/fuzz/$target" "$work" "fuzz/regressions/$target" "${extraCorpus[@]}" -dict=fuzz/psd.dict \
      -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2048 -max_len=16384 \
      -artifact_prefix="$findings/" -print_final_stats=1 "${extra[@]}" 2>"$build/$target.log"; then
    echo "$target: FAILED; see $build/$target.log and $findings/" >&2
    tail -n 40 "$build/$target.log" >&2
    status=1
  else
    grep -m 1 -E 'WARNING' "$build/$target.log" || true
    grep -E 'DONE|cov:' "$build/$target.log" | tail -n 1
    grep -E '^stat::(number_of_executed_units|peak_rss_mb)' "$build/$target.log" || true
  fi
done
exit $status
