#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz preset: clang, ASan+UBSan) and runs each
# for a bounded time on its seed corpus and its saved regressions; any finding
# fails the script. Findings are written to build/fuzz/findings/<target>/.
#
# FUZZ_SECONDS  time per PSD target (default 30)
# FUZZ_READER_SECONDS  time per reader target (fuzz_png_reader, fuzz_netpbm_reader,
#               fuzz_manifest; default a third of FUZZ_SECONDS): small code, found out fast
# FUZZ_FORK     parallel fuzzing processes per target (default 1)
# FUZZ_TARGETS  which targets (default: the five PSD targets, then the three readers)
# FUZZ_KEEP=1   go on from the corpus an earlier run grew, instead of the seeds
# FUZZ_PRESET   fuzz (64-bit, default) or fuzz32 (32-bit size_t, as the Windows DLL)
# FUZZ_CAPS=off no host cap on one block (the live cap stays), as a real host: the
#               sanitizer's allocator refuses blocks above 256 MiB instead, so size
#               wraps are not hidden. With fuzz32, the hostile inputs are first
#               replayed with no host cap at all and the sanitizer's limit above
#               2 GiB, so planes past 2 GiB are really allocated (see replay_hostile)
# FUZZ_HOSTILE_EXTRA  more folders of hostile PSD files for that replay
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-30}
fork=${FUZZ_FORK:-1}
readerSeconds=${FUZZ_READER_SECONDS:-$(( seconds / 3 > 0 ? seconds / 3 : 1 ))}
targets=${FUZZ_TARGETS:-fuzz_info fuzz_load fuzz_save fuzz_describe fuzz_save_layers fuzz_png_reader fuzz_netpbm_reader fuzz_manifest}
preset=${FUZZ_PRESET:-fuzz}
build=build/$preset

replay32=0
[ "${FUZZ_CAPS:-on}" = off ] && [ "$preset" = fuzz32 ] && replay32=1
replays=()
[ "$replay32" = 1 ] && replays=(fuzz_info_replay fuzz_load_replay)

cmake --preset "$preset" >/dev/null
# shellcheck disable=SC2086
cmake --build --preset "$preset" --target $targets fuzz_corpus "${replays[@]}"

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

status=0

# The hostile inputs (the test fixtures, the PSD targets' regressions and any
# FUZZ_HOSTILE_EXTRA folder) through the PSD targets' replays with no host cap
# and the sanitizer's limit at 3 GiB: in 32 bits a plane just over 2 GiB can
# then be allocated, as a real host without caps would. Each file is also
# replayed with a trailer that asks for each of its first layers (the targets
# read their request from the input's last bytes).
replay_hostile() {
  local cases=$build/hostile-replay
  rm -rf "$cases"
  mkdir -p "$cases"
  cp fuzz/regressions/fuzz_load/* "$cases"/
  local dir file name layer
  for dir in tests/fixtures/hostile ${FUZZ_HOSTILE_EXTRA:-}; do
    for file in "$dir"/*.psd; do
      [ -f "$file" ] || continue
      name=$(basename "$file" .psd)
      cp "$file" "$cases/$name.psd"
      for layer in 0 1 2; do
        { cat "$file"; printf '\0\0\0\0\0\0\0'"\\00$layer"; } >"$cases/$name-layer$layer.psd"
      done
    done
  done
  local target
  for target in fuzz_info fuzz_load; do
    echo "== $target hostile replay ($preset, no host caps, sanitizer limit 3 GiB)"
    if ! PSD_FUZZ_CAPS=none ASAN_OPTIONS=$ASAN_OPTIONS:max_allocation_size_mb=3072 \
        "$build/fuzz/${target}_replay" "$cases" >"$build/$target-hostile.log" 2>&1; then
      echo "$target hostile replay: FAILED; see $build/$target-hostile.log" >&2
      tail -n 40 "$build/$target-hostile.log" >&2
      status=1
    else
      tail -n 1 "$build/$target-hostile.log"
    fi
  done
}
[ "$replay32" = 1 ] && replay_hostile

extra=()
[ "$fork" -gt 1 ] && extra+=(-fork="$fork")
# FUZZ_RUNS=0: run the corpus (seeds, regressions, hostile inputs) once, no mutation.
[ -n "${FUZZ_RUNS:-}" ] && extra+=(-runs="$FUZZ_RUNS")

for target in $targets; do
  # The hostile test inputs (rows no host can hold) join the PSD targets' corpus;
  # the readers' seeds are files kept in fuzz/seeds, with a dictionary each.
  extraCorpus=()
  dict=fuzz/psd.dict
  runSeconds=$seconds
  mallocLimit=()
  case $target in
    fuzz_save|fuzz_save_layers) seeds=$build/fuzz/corpus/save ;;
    fuzz_png_reader|fuzz_netpbm_reader|fuzz_manifest)
      seeds=fuzz/seeds/$target
      runSeconds=$readerSeconds
      # A reader's images are bounded at 1 MiB: a larger allocation (libpng's
      # too) is work a header promised before its size was checked.
      mallocLimit=(-malloc_limit_mb=64)
      case $target in
        fuzz_png_reader) dict=fuzz/png.dict ;;
        fuzz_netpbm_reader) dict=fuzz/netpbm.dict ;;
        *) dict=fuzz/manifest.dict ;;
      esac ;;
    *) seeds=$build/fuzz/corpus/psd; extraCorpus=(tests/fixtures/hostile) ;;
  esac
  # The run's corpus grows in a copy; the seeds stay as they are.
  work=$build/fuzz/grown/$target
  findings=$build/findings/$target
  if [ "${FUZZ_KEEP:-0}" != 1 ] || [ ! -d "$work" ]; then
    rm -rf "$work"
    mkdir -p "$work"
    cp "$seeds"/* "$work"/
  fi
  mkdir -p "$findings"
  echo "== $target ($preset, caps ${FUZZ_CAPS:-on}): ${runSeconds}s"
  if ! "$build/fuzz/$target" "$work" "fuzz/regressions/$target" "${extraCorpus[@]}" -dict="$dict" \
      -max_total_time="$runSeconds" -timeout="$timeout" -rss_limit_mb=2048 -max_len=16384 \
      -artifact_prefix="$findings/" -print_final_stats=1 "${mallocLimit[@]}" "${extra[@]}" 2>"$build/$target.log"; then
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
