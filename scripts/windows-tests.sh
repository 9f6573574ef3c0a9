#!/usr/bin/env bash
# Builds the 32-bit Windows variant (mingw-w64) and runs the whole test suite
# under wine through CTest. Installs the cross toolchain, GoogleTest's sources
# and wine from Debian's packages when they are missing.
# Usage: windows-tests.sh [ctest arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${PSD_JOBS:-$(nproc)}

scripts/install-deps.sh windows

cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"

# The wine prefix lives in the build tree. One persistent wine server serves the
# whole run, so each test does not pay for starting one; its output goes
# nowhere, or CTest would wait on the pipes it holds open.
export WINEPREFIX="$PWD/build/windows/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
stop_wine() { wineserver -k >/dev/null 2>&1 || true; }
trap stop_wine EXIT
wineserver -p </dev/null >/dev/null 2>&1 || true  # 2: one is running already
wineboot -i </dev/null >/dev/null 2>&1

ctest --preset windows -j "$jobs" "$@"
