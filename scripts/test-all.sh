#!/usr/bin/env bash
# Builds and runs every test: release and sanitizer builds (64-bit, and 32-bit
# Linux so that size_t is as narrow as in the Windows DLL), the 32-bit Windows
# build under wine, and a short fuzzing run of every target in 64 and 32 bits.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

scripts/install-deps.sh build test windows m32

for preset in release asan asan32; do
  echo "== $preset build ($(date +%T))"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "== $preset tests ($(date +%T))"
  ctest --preset "$preset" -j "$jobs"
done

echo "== windows build under wine ($(date +%T))"
scripts/windows-tests.sh

echo "== fuzz smoke run ($(date +%T))"
scripts/fuzz-smoke.sh
echo "== fuzz smoke run, 32-bit, host caps off ($(date +%T))"
FUZZ_PRESET=fuzz32 FUZZ_CAPS=off FUZZ_SECONDS=${FUZZ32_SECONDS:-20} scripts/fuzz-smoke.sh
echo "== done ($(date +%T))"
