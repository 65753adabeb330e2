#!/usr/bin/env bash
# tests/windows/run_wine.sh SOURCE_DIR BUILD_DIR
#
# Cross-builds the tree for 64-bit Windows with MinGW-w64 into BUILD_DIR and
# runs its tests (the unit tests, the Win32 window layer, the MEX files) under
# Wine, with a private prefix in BUILD_DIR: no X server (Wine's null graphics
# driver), nothing downloaded (no Mono, no Gecko), Wine's own messages off.
# FLOWLINK_WINE names the Wine loader; JOBS the parallel build and test jobs.
set -euo pipefail
source_dir=$(cd "$1" && pwd)
mkdir -p "$2"
build_dir=$(cd "$2" && pwd)
jobs=${JOBS:-8}
wine=${FLOWLINK_WINE:-$(command -v wine64 || command -v /usr/lib/wine/wine64 || command -v wine)}
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
started=$SECONDS

cmake -S "$source_dir" -B "$build_dir" -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CROSSCOMPILING_EMULATOR="$wine" >"$build_dir/configure.log" ||
  { cat "$build_dir/configure.log"; exit 1; }
cmake --build "$build_dir" -j"$jobs"
echo "windows: built in $((SECONDS - started)) s"

export WINEPREFIX="$build_dir/wine-prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/.flowlink-ready" ]; then
  rm -rf "$WINEPREFIX"
  "$wine" wineboot --init </dev/null >/dev/null 2>&1
  "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1
  "$wineserver" --wait
  touch "$WINEPREFIX/.flowlink-ready"
  echo "windows: Wine prefix made in $((SECONDS - started)) s"
fi

# One server and one set of Wine's own services for all the test programs,
# started here with their output away from ctest's pipes (ctest would wait
# for them to close); stopped at the end, whatever happens.
trap '"$wineserver" --kill >/dev/null 2>&1 || true' EXIT
"$wineserver" --persistent=30 </dev/null >/dev/null 2>&1
"$wine" wineboot </dev/null >/dev/null 2>&1
status=0
ctest --test-dir "$build_dir" --output-on-failure -j"$jobs" --timeout 120 </dev/null || status=$?
echo "windows: done in $((SECONDS - started)) s"
exit "$status"
