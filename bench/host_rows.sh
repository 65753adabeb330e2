#!/usr/bin/env bash
# bench/host_rows.sh [MEX_DIR] [SIZES]
# Runs bench/host_rows.m once per tool and size, each in a fresh Octave, in
# a scratch folder: whole-call times and peak memory by rows.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mex=${1:-$here/../build/mex}
sizes=${2:-"1e4 1e5 1e6"}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
for n in $sizes; do
  for tool in maxlink maxlinkb costlink costlinkb; do
    runs=3
    [ "$n" = 1e6 ] && runs=1
    octave-cli --no-init-file --no-history --quiet \
      --eval "addpath('$here'); host_rows ('$mex', $n, $runs, {'$tool'})" | tail -n +2
  done
done
