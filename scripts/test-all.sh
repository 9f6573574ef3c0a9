#!/usr/bin/env bash
# Builds and runs every test: release and sanitizer builds, the 32-bit Windows
# build under wine, and a short fuzzing run of every target.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

scripts/install-deps.sh build test windows

for preset in release asan; do
  echo "== $preset build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "== $preset tests"
  ctest --preset "$preset" -j "$jobs"
done

echo "== windows build under wine"
scripts/windows-tests.sh

echo "== fuzz smoke run"
scripts/fuzz-smoke.sh
