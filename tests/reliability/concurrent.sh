#!/usr/bin/env bash
# concurrent.sh OCTAVE_CLI MEX_DIR [WORKERS] [ROUNDS]
#
# WORKERS Octave processes (default 8) in one folder, each making the
# calls of the linking tools on tables of its own ROUNDS times (default
# 100), all at once: every result must equal the same call made alone, the
# network file read after each call must be one whole network, and when
# all are done the folder holds one whole network and no temporary file
# (concurrent_worker.m).
set -u
octave=$1
mex=$2
workers=${3:-8}
rounds=${4:-100}
here=$(cd "$(dirname "$0")" && pwd)
helpers=$(cd "$here/../octave" && pwd)
scratch=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  rm -rf "$scratch"
}
trap cleanup EXIT
mkdir -p "$scratch/alone" "$scratch/shared"
paths="addpath('$mex'); addpath('$helpers'); addpath('$here');"
run_octave() {
  "$octave" --no-init-file --no-site-file --no-history --quiet --eval "$paths $1"
}

seeds="[$(seq -s ' ' 1 "$workers")]"
(cd "$scratch/alone" && run_octave "concurrent_worker('reference', '$scratch/reference.bin', $seeds)") ||
  { echo "FAIL: the reference calls" >&2; exit 1; }

for k in $(seq 1 "$workers"); do
  (cd "$scratch/shared" &&
   run_octave "concurrent_worker('worker', '$scratch/reference.bin', $k, $rounds, '$scratch/go')" \
     >"$scratch/worker$k.log" 2>&1) &
  pids+=($!)
done
# All start together once every Octave is up and waiting.
sleep 1
touch "$scratch/go"

status=0
for k in $(seq 1 "$workers"); do
  if ! wait "${pids[$((k - 1))]}"; then
    echo "FAIL: worker $k:" >&2
    cat "$scratch/worker$k.log" >&2
    status=1
  else
    grep -h "^seed" "$scratch/worker$k.log"
  fi
done
pids=()

# What the folder is left with.
left=$(cd "$scratch/shared" && ls -A)
echo "left behind: $(echo $left)"
temporaries=$(cd "$scratch/shared" && ls -A | grep -v -x -e myasiout13.txt -e myasiout.txt -e fprintf1.out -e fprintf2.out)
if [ -n "$temporaries" ]; then
  echo "FAIL: other files left behind: $temporaries" >&2
  status=1
fi
for side in myasiout.txt fprintf1.out fprintf2.out; do
  if [ -s "$scratch/shared/$side" ]; then
    echo "FAIL: $side is not empty" >&2
    status=1
  fi
done
(cd "$scratch/shared" && run_octave "r = load('$scratch/reference.bin'); assert(any(strcmp(fileread('myasiout13.txt'), r.files)), 'the file left behind is no whole network');") ||
  status=1
[ $status -eq 0 ] && echo "$workers concurrent callers: ok"
exit $status
