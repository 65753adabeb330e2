#!/usr/bin/env bash
# fs_faults.sh OCTAVE_CLI MEX_DIR
#
# The linking tools in a current folder that fails them (fs_fault_checks.m
# says what must hold):
#  1. a folder that cannot be written: a read-only tmpfs in a private mount
#     namespace, else (no mounts allowed) a folder the Octave of an
#     unprivileged user cannot write, since root ignores permission bits;
#  2. a full file system: a 64 KiB tmpfs in a private mount namespace;
#  3. a file size limit (ulimit -f, SIGXFSZ ignored), which needs no
#     privilege and is always run.
# Exits 77 (skipped) when neither way to make an unwritable folder works
# here; the other checks have run by then.
set -u
octave=$1
mex=$2
here=$(cd "$(dirname "$0")" && pwd)
helpers=$(cd "$here/../octave" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/normal"
chmod 755 "$scratch" "$scratch/normal"

# run_checks FOLDER KIND [WRAPPER...]: fs_fault_checks(KIND) in FOLDER,
# with the writable folder $normal for reference calls.
normal=$scratch/normal
run_checks() {
  local folder=$1 kind=$2
  shift 2
  (cd "$folder" && "$@" "$octave" --no-init-file --no-site-file --no-history --quiet \
    --eval "addpath('$mex'); addpath('$helpers'); addpath('$here'); fs_fault_checks('$kind', '$normal')")
}

# Leaves the worked examples' files in FOLDER, as a previous session would.
previous_session() {
  (cd "$1" && "$octave" --no-init-file --no-site-file --no-history --quiet --eval "addpath('$mex');
    maxlink([1 2 4 6 100 110], [4 6 7 10 110 120]); costlink([1 2 4 6 100 110], [4 6 7 10 110 120], 3);") >/dev/null
}

# The names and checksums of what FOLDER holds.
contents() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0 -r md5sum); }

status=0
fail() { echo "FAIL: $*" >&2; status=1; }

# --- 3. a file size limit: always possible -------------------------------
mkdir -p "$scratch/limited"
# bash counts ulimit -f in 1024-byte blocks. SIGXFSZ ignored turns the
# signal into the EFBIG error that the writer must report.
if run_checks "$scratch/limited" full bash -c 'trap "" XFSZ; ulimit -f 64; exec "$@"' limit; then
  echo "file size limit: ok"
else
  fail "file size limit"
fi

# --- 1 and 2 in a private mount namespace, when mounts are allowed --------
mounts=no
if [ "${FS_FAULTS_NO_MOUNT:-}" != 1 ] && unshare --mount --propagation private true 2>/dev/null &&
   unshare --mount --propagation private bash -c "mount -t tmpfs -o size=64k tmpfs '$scratch/normal'" 2>/dev/null; then
  mounts=yes
fi

if [ "$mounts" = yes ]; then
  export octave mex helpers here scratch normal
  export -f run_checks previous_session contents
  # The mounts vanish with the namespace, however the script ends.
  unshare --mount --propagation private bash -c '
    set -u
    status=0
    mkdir -p "$scratch/ro" "$scratch/full"
    mount -t tmpfs -o size=1m tmpfs "$scratch/ro"
    previous_session "$scratch/ro"
    before=$(contents "$scratch/ro")
    mount -o remount,ro "$scratch/ro"
    if run_checks "$scratch/ro" unwritable && [ "$(contents "$scratch/ro")" = "$before" ]; then
      echo "read-only folder: ok"
    else
      echo "FAIL: read-only folder" >&2; status=1
    fi
    mount -t tmpfs -o size=64k tmpfs "$scratch/full"
    if run_checks "$scratch/full" full; then
      echo "full file system: ok"
    else
      echo "FAIL: full file system" >&2; status=1
    fi
    exit $status' || status=1
  exit $status
fi

echo "mounts are not allowed here: the full file system is not checked" >&2
# An unwritable folder without mounts: Octave as an unprivileged user.
user=65534
mkdir -p "$scratch/locked"
previous_session "$scratch/locked"
before=$(contents "$scratch/locked")
chmod 555 "$scratch/locked"
normal=$scratch/normal-user
mkdir -p "$normal"
chmod 777 "$normal"
if command -v setpriv >/dev/null; then
  as_user=(setpriv --reuid="$user" --regid="$user" --clear-groups env HOME="$normal")
elif command -v runuser >/dev/null; then
  as_user=(runuser -u nobody -- env HOME="$normal")
else
  as_user=()
fi
if [ ${#as_user[@]} -gt 0 ] && "${as_user[@]}" test -r "$mex" && ! "${as_user[@]}" test -w "$scratch/locked"; then
  if run_checks "$scratch/locked" unwritable "${as_user[@]}" && [ "$(contents "$scratch/locked")" = "$before" ]; then
    echo "unwritable folder (unprivileged user): ok"
  else
    fail "unwritable folder (unprivileged user)"
  fi
  exit $status
fi
echo "SKIPPED: no way to make an unwritable folder here (no mounts, no unprivileged user)" >&2
[ $status -ne 0 ] && exit $status
exit 77
