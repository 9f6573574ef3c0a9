#!/usr/bin/env bash
# `psdtool layers` on documents of many 1 x 1 layers (8000 and 32767, the
# most a document holds): the per-layer cost of describing, loading and
# writing one PNG each; then 8000 layers whose composite is rendered from
# them (version information: no real merged image). Prints each median
# beside its goal.
#
# Environment: BUILD (default build/bench), DATA (default /dev/shm/psdbench-layers),
# RUNS (default 3), KEEP=1 keeps the generated files.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build/bench}
data=${DATA:-/dev/shm/psdbench-layers}
runs=${RUNS:-3}

command -v hyperfine >/dev/null || { echo "layers.sh: hyperfine missing (scripts/install-deps.sh bench)" >&2; exit 2; }
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPSD_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target psdtool make_many_layers >/dev/null
psdtool=$build/tools/psdtool/psdtool

mkdir -p "$data"
[ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$data"' EXIT

# run COUNT GOAL [rendered]: the median of RUNS runs, each into a fresh folder.
run() {
  local count=$1 goal=$2 kind=${3:-} file=$data/layers-$1${3:-}.psd json=$data/times.json
  [ -f "$file" ] || "$build/bench/make_many_layers" "$count" "$file" ${kind:+"$kind"}
  hyperfine --style none --runs "$runs" --prepare "rm -rf $data/out" --export-json "$json" \
    "$psdtool layers $file $data/out" >/dev/null
  /usr/bin/python3 - "$json" "$count" "$goal" "$kind" <<'PY'
import json, sys
median = json.load(open(sys.argv[1]))["results"][0]["median"]
print(f"layers, {int(sys.argv[2]):5d} layers{sys.argv[4]:>10}  {median:6.2f} s  (goal {sys.argv[3]} s)")
PY
}

run 8000 1
run 32767 10
run 8000 1 rendered
