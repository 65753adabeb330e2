#!/usr/bin/env bash
# determinism.sh OCTAVE_CLI MEX_DIR
#
# The same calls (determinism_run.m) in two Octave processes, in folders of
# different path lengths, the second with freshly allocated memory filled
# with a pattern (MALLOC_PERTURB_) and a larger environment: both runs must
# give the same results bit for bit and the same network files byte for
# byte.
set -u
octave=$1
mex=$2
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/a" "$scratch/a folder with a much longer name/b"
run() {
  local folder=$1 out=$2
  shift 2
  (cd "$folder" && "$@" "$octave" --no-init-file --no-site-file --no-history --quiet \
     --eval "addpath('$mex'); addpath('$here'); determinism_run('$out')")
}
run "$scratch/a" "$scratch/out1" env -u MALLOC_PERTURB_ || { echo "FAIL: first run" >&2; exit 1; }
run "$scratch/a folder with a much longer name/b" "$scratch/out2" \
    env MALLOC_PERTURB_=165 FLOWLINK_PADDING="$(printf '%04096d' 0)" || { echo "FAIL: second run" >&2; exit 1; }
if ! diff -r "$scratch/out1" "$scratch/out2" >/dev/null; then
  echo "FAIL: the two runs differ:" >&2
  diff -rq "$scratch/out1" "$scratch/out2" >&2
  exit 1
fi
echo "determinism: $(ls "$scratch/out1" | wc -l) results and files the same in both runs"
