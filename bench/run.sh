#!/usr/bin/env bash
# Generates the benchmark instances, times the peer solvers and the
# project's engines and tools on them, and writes bench/results/NAME.csv
# (with the console log beside it as NAME.log).
#
#   bench/run.sh [SIZE...]        sizes in arcs, default 1e3 1e4 1e5 3e5 1e6
#
# Environment:
#   TOOLS      tools to make instances for (default: maxlink maxlinkb costlink costlinkb)
#   PROJECT    ON (default) or OFF: OFF builds and times the peers alone,
#              for when the project's libraries do not build
#   BUILD_DIR  build folder (default: build-bench at the top of the repository)
#   SEED       seed of the tracking scenes (default: the generator's)
#   BENCH_ARGS more options for flowlink_bench (e.g. "--max-runs 5 --long-run 20")
#   NAME       name of the CSV and log files (default: bench)
#   JOBS       parallel build jobs (default: nproc)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
results=$here/results
tools=${TOOLS:-maxlink maxlinkb costlink costlinkb}
project=${PROJECT:-ON}
jobs=${JOBS:-$(nproc)}
name=${NAME:-bench}
if [ "$#" -gt 0 ]; then sizes=("$@"); else sizes=(1e3 1e4 1e5 3e5 1e6); fi

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DFLOWLINK_BENCH=ON \
  -DFLOWLINK_BENCH_PROJECT="$project" -DFLOWLINK_TESTS=OFF -DFLOWLINK_MEX=OFF >/dev/null
cmake --build "$build" --target flowlink_benchgen flowlink_bench -j "$jobs" >/dev/null
gen=$build/bench/flowlink_benchgen
bench=$build/bench/flowlink_bench

mkdir -p "$results/instances" "$results/records"
seed_args=()
if [ -n "${SEED:-}" ]; then seed_args=(--seed "$SEED"); fi
dirs=()
for tool in $tools; do
  for size in "${sizes[@]}"; do
    dir=$results/instances/${tool}_${size}${SEED:+_s$SEED}
    # A generator newer than the instance (or a missing one) makes it anew.
    if [ ! -f "$dir/meta.txt" ] || [ "$gen" -nt "$dir/meta.txt" ]; then
      rm -rf "$dir"
      "$gen" generate --tool "$tool" --arcs "$size" --out "$dir" "${seed_args[@]}"
    fi
    dirs+=("$dir")
  done
done

project_args=()
if [ "$project" = OFF ]; then project_args=(--no-project); fi
# shellcheck disable=SC2086
"$bench" --csv "$results/$name.csv" --work "$results/records" "${project_args[@]}" ${BENCH_ARGS:-} "${dirs[@]}" \
  2>&1 | tee "$results/$name.log"
exit "${PIPESTATUS[0]}"
