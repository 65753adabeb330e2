#!/usr/bin/env bash
# tests/cli/track_stream.sh PROGRAM WORKDIR
#
# flowlink-track --window reads its table as a stream: through a pipe, in
# pieces whose borders fall inside quoted fields, CRLF line ends and comment
# lines, it writes what one solve writes whenever one window holds the
# movie, and the same tracks as the in-memory windows otherwise; a table
# out of frame order is refused by line, leaving no output behind.
set -uo pipefail
program=$1
work=$2
. "$(dirname "$0")/checks.sh"

# About 4 MB in frame order: particles stepping along x, notes with quoted
# commas and line ends, CRLF, a comment line now and then.
awk 'BEGIN { srand(11); printf "frame,x,y,note\r\n";
  pad = sprintf("%200s", ""); gsub(/ /, "q", pad);
  for (f = 0; f < 60; f++) {
    if (f % 7 == 3) printf "# frame %d\r\n", f;
    for (p = 0; p < 300; p++) {
      if ((p + f) % 11 == 5) continue;
      printf "%d,%.4f,%.4f,\"%s, line\r\nend of %d\"\r\n", f, p * 10 + 0.3 * f + rand() * 0.2, (p % 17) * 3, pad, p
    }
  } }' >movie.csv
"$program" movie.csv one.csv --max-distance 1 --max-gap 2 || fault "one solve failed"
cat movie.csv | "$program" - piped.csv --max-distance 1 --max-gap 2 --window 1000 ||
  fault "the piped stream failed"
cmp -s one.csv piped.csv || fault "one window over the whole piped movie differs from one solve"
"$program" movie.csv small.csv --max-distance 1 --max-gap 2 --window 9 || fault "windows of 9 frames failed"
[ "$(wc -c <small.csv)" = "$(wc -c <one.csv)" ] || fault "windows of 9 frames wrote another number of bytes"
cmp -s one.csv small.csv || fault "windows of 9 frames gave other tracks on well separated particles"

# Feature columns stream too: the calibration measures their weights, and
# well separated particles keep one solve's tracks.
awk 'BEGIN { srand(5); print "frame,x,y,mass";
  for (f = 0; f < 40; f++) for (p = 0; p < 40; p++)
    printf "%d,%.4f,%.4f,%.3f\n", f, p * 10 + 0.3 * f + rand() * 0.2, (p % 7) * 3, 100 + 5 * p + rand() }' >mass.csv
"$program" mass.csv mass_one.csv --max-distance 1 --max-gap 2 --features mass || fault "one solve with features failed"
cat mass.csv | "$program" - mass_stream.csv --max-distance 1 --max-gap 2 --features mass --window 9 --verbose 2>mass_err.txt ||
  fault "a stream with features failed: $(cat mass_err.txt)"
cmp -s mass_one.csv mass_stream.csv || fault "a stream with features gave other tracks on well separated particles"
grep -q "features change by .* a link, weights " mass_err.txt || fault "the stream's model measured no feature weights: $(cat mass_err.txt)"

# Out of frame order: refused with its line, and no output file.
printf 'frame,x\n0,0\n2,1\n1,2\n' >unsorted.csv
if "$program" unsorted.csv unsorted.out --max-distance 1 --window 5 2>err.txt; then
  fault "an unsorted stream was taken"
fi
grep -q "^flowlink-track: line 4: the detections must come in order of frame: frame 1 comes after frame 2\. With --window the table is read as a stream: sort it by frame first\.$" err.txt ||
  fault "unsorted stream message: $(cat err.txt)"
[ ! -e unsorted.out ] || fault "an unsorted stream left an output"
ls unsorted.out.* >/dev/null 2>&1 && fault "an unsorted stream left a temporary file"

# A header with no rows is an empty movie.
printf 'frame,x,y\n' | "$program" - - --max-distance 1 --window 5 >empty.out || fault "an empty stream failed"
[ "$(cat empty.out)" = "frame,x,y,track" ] || fault "an empty stream wrote $(cat empty.out)"

report "the stream checks passed"
