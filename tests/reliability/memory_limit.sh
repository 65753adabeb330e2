#!/usr/bin/env bash
# memory_limit.sh OCTAVE_CLI MEX_DIR
#
# Large calls of every tool in a child Octave whose address space is
# limited (ulimit -v) to the most it used while making its tables plus a
# margin far below what the calls need: each must fail with a host error
# about memory and leave Octave working (memory_checks.m).
set -u
octave=$1
mex=$2
here=$(cd "$(dirname "$0")" && pwd)
helpers=$(cd "$here/../octave" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
run() {
  "$octave" --no-init-file --no-site-file --no-history --quiet \
    --eval "addpath('$mex'); addpath('$helpers'); addpath('$here'); memory_checks('$1')"
}
in_use=$(run probe | tail -n 1)
case $in_use in
  ''|*[!0-9]*) echo "could not measure the address space in use: $in_use" >&2; exit 1 ;;
esac
# 256 MiB beyond the tables: every large call needs several times more.
limit=$((in_use + 256 * 1024))
echo "address space used to make the tables: $in_use kB; limit: $limit kB"
(ulimit -v "$limit" && run check)
