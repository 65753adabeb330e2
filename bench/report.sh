#!/usr/bin/env bash
# The benchmark report: runs the benchmark (or takes the CSV it wrote) and
# writes into bench/results/
#   report.csv  the times a plot shows: tool, instance, arcs, series, seconds
#   report.png  time against arcs, log-log, one panel a tool: the project's
#               whole call and engine beside each peer's read + solve
#   report.md   the ratios to the peers, the memory per arc and the scaling
#               exponent of every series from 1e4 to 1e6 arcs
# and prints report.md.
#
#   bench/report.sh [BENCH_CSV]     default: run bench/run.sh (NAME=bench)
#
# Environment: STAT, the time of a series: min (default: the fastest of its
# runs, the least disturbed by other work on a shared machine) or median;
# SIZES (default 1e4 1e5 3e5 1e6) and the variables of bench/run.sh when it
# runs. Needs gnuplot (Debian: gnuplot-nox).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
results=$here/results
mkdir -p "$results"
if [ "$#" -gt 0 ]; then
  csv=$1
else
  # shellcheck disable=SC2086
  NAME=bench bash "$here/run.sh" ${SIZES:-1e4 1e5 3e5 1e6}
  csv=$results/bench.csv
fi
[ -f "$csv" ] || { echo "report.sh: no $csv" >&2; exit 1; }

report_csv=$results/report.csv
report_md=$results/report.md
stat=${STAT:-min}
case $stat in
  min) col=11 ;;
  median) col=10 ;;
  *) echo "report.sh: STAT is min or median" >&2; exit 1 ;;
esac
plot=$results/report.png
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT

# Long table of the plotted series, one data file per tool and series.
awk -F, -v out="$report_csv" -v data="$data" -v col="$col" -v stat="$stat" '
  NR == 1 { print "tool,instance,target_arcs,arcs,series," stat "_s,bytes_per_arc" > out; next }
  {
    tool = $2; solver = $6; role = $7; stage = $8; series = ""
    if (role == "peer" && stage == "read_solve") series = solver " read+solve"
    else if (solver == "flowlink " tool && stage == "whole_call") series = "flowlink " tool " whole call"
    else if (solver ~ /^flowlink (MaxFlowSolver|MinCostSolver)$/ && stage == "read_solve") series = solver " read+solve"
    else if (solver ~ /^flowlink (MaxFlowSolver|MinCostSolver)$/ && stage == "solve") series = solver " solve"
    else if (role == "peer" && stage == "solve") series = solver " solve"
    if (series == "") next
    print tool "," $1 "," $3 "," $4 "," series "," $col "," $13 >> out
    if (series ~ / solve$/ && series !~ /^flowlink/) next   # peers: read+solve only in the plot
    file = data "/" tool "." series
    gsub(/ /, "_", file)
    print $4, $col >> file
    names[tool] = names[tool] "|" series
  }
  END {
    for (t in names) print t, names[t] > (data "/series")
  }' "$csv"

# Ratios, memory and exponents.
awk -F, -v col="$col" -v stat="$stat" '
  NR == 1 { next }
  {
    tool = $2; inst = $1; arcs[inst] = $4; target[inst] = $3 + 0; tool_of[inst] = tool
    key = inst SUBSEP $6 SUBSEP $8
    t[key] = $col; mem[inst SUBSEP $6] = $13
    if ($7 == "peer") peers[inst] = peers[inst] "|" $6
    insts[inst] = 1
  }
  function best_peer(inst,   list, n, i, p, b, bt) {
    n = split(substr(peers[inst], 2), list, "|"); b = ""; bt = 0
    for (i = 1; i <= n; ++i) {
      p = list[i]
      if ((inst SUBSEP p SUBSEP "read_solve") in t && (b == "" || t[inst SUBSEP p SUBSEP "read_solve"] + 0 < bt)) {
        b = p; bt = t[inst SUBSEP p SUBSEP "read_solve"] + 0
      }
    }
    best_name = b; return bt
  }
  function fmt(x) { return sprintf("%.3g", x) }
  END {
    split("maxlink maxlinkb costlink costlinkb", tools, " ")
    print "Times are the " stat " of the runs of each series; the series of an instance run in rounds."
    print ""
    print "## Whole call against the best peer (read + solve of the same file)"
    print ""
    print "| tool | arcs | whole call (s) | best peer | peer read+solve (s) | ratio |"
    print "|---|---:|---:|---|---:|---:|"
    for (k = 1; k <= 4; ++k) for (pass = 0; pass < 2; ++pass) {
      n = 0
      for (inst in insts) if (tool_of[inst] == tools[k]) order[++n] = inst
      # by arcs
      for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (arcs[order[j]] + 0 < arcs[order[i]] + 0) { x = order[i]; order[i] = order[j]; order[j] = x }
      if (pass == 1) break
      for (i = 1; i <= n; ++i) {
        inst = order[i]; w = inst SUBSEP "flowlink " tools[k] SUBSEP "whole_call"
        if (!(w in t) || target[inst] < 1e4) continue
        bt = best_peer(inst)
        if (best_name == "") continue
        print "| " tools[k] " | " arcs[inst] " | " fmt(t[w]) " | " best_name " | " fmt(bt) " | " fmt(t[w] / bt) " |"
      }
    }
    print ""
    print "## Engines against the peers (solve only; memory is peak bytes per arc of read + solve)"
    print ""
    print "| tool | arcs | engine solve (s) | peer | peer solve (s) | ratio | engine B/arc | peer B/arc |"
    print "|---|---:|---:|---|---:|---:|---:|---:|"
    for (inst in insts) sorted[++m] = inst
    for (i = 1; i <= m; ++i) for (j = i + 1; j <= m; ++j)
      if (tool_of[sorted[j]] < tool_of[sorted[i]] || (tool_of[sorted[j]] == tool_of[sorted[i]] && arcs[sorted[j]] + 0 < arcs[sorted[i]] + 0)) { x = sorted[i]; sorted[i] = sorted[j]; sorted[j] = x }
    for (i = 1; i <= m; ++i) {
      inst = sorted[i]; if (target[inst] < 1e4) continue
      engine = (tool_of[inst] ~ /^cost/) ? "flowlink MinCostSolver" : "flowlink MaxFlowSolver"
      e = inst SUBSEP engine SUBSEP "solve"
      if (!(e in t)) continue
      ref = (tool_of[inst] ~ /^cost/) ? "lemon CostScaling|lemon NetworkSimplex" : "boost push_relabel_max_flow|lemon Preflow"
      nr = split(ref, refs, "|")
      for (r = 1; r <= nr; ++r) {
        p = inst SUBSEP refs[r] SUBSEP "solve"
        if (!(p in t)) continue
        print "| " tool_of[inst] " | " arcs[inst] " | " fmt(t[e]) " | " refs[r] " | " fmt(t[p]) " | " fmt(t[e] / t[p]) " | " mem[inst SUBSEP engine] " | " mem[inst SUBSEP refs[r]] " |"
      }
    }
    print ""
    print "## Scaling exponents from 1e4 to 1e6 arcs (time ~ arcs^k)"
    print ""
    print "| tool | series | k |"
    print "|---|---|---:|"
    for (k = 1; k <= 4; ++k) {
      lo = ""; hi = ""
      for (inst in insts) if (tool_of[inst] == tools[k]) {
        if (target[inst] == 1e4) lo = inst
        if (target[inst] == 1e6) hi = inst
      }
      if (lo == "" || hi == "") continue
      for (key in t) {
        split(key, f, SUBSEP)
        if (f[1] != lo) continue
        if (f[3] != "read_solve" && f[3] != "whole_call" && f[3] != "solve") continue
        if (f[2] ~ / stages$/) continue
        k2 = hi SUBSEP f[2] SUBSEP f[3]
        if (!(k2 in t) || t[key] <= 0 || t[k2] <= 0) continue
        slope = log(t[k2] / t[key]) / log(arcs[hi] / arcs[lo])
        rows[++nrows] = "| " tools[k] " | " f[2] " " f[3] " | " sprintf("%.2f", slope) " |"
      }
      # in name order
      for (i = 1; i <= nrows; ++i) for (j = i + 1; j <= nrows; ++j) if (rows[j] < rows[i]) { x = rows[i]; rows[i] = rows[j]; rows[j] = x }
      for (i = 1; i <= nrows; ++i) print rows[i]
      nrows = 0
    }
  }' "$csv" > "$report_md"

# The plot: one panel a tool.
{
  echo "set terminal pngcairo size 1400,1000 font ',10' noenhanced"
  echo "set output '$plot'"
  echo "set multiplot layout 2,2 title 'flowlink against peer solvers: $stat time of a call (read + solve for the peers)'"
  echo "set logscale xy"
  echo "set format x '10^{%L}'"
  echo "set format y '10^{%L}'"
  echo "set xlabel 'arcs'"
  echo "set ylabel 'seconds'"
  echo "set key top left font ',8'"
  echo "set grid"
  for tool in maxlink maxlinkb costlink costlinkb; do
    line=$(grep "^$tool " "$data/series" || true)
    echo "set title '$tool'"
    if [ -z "$line" ]; then
      echo "set label 1 'no data' at graph 0.5, graph 0.5 center"
      echo "plot 1/0 notitle"
      echo "unset label 1"
      continue
    fi
    plots=()
    IFS='|' read -r -a series <<<"${line#* |}"
    for s in "${series[@]}"; do
      [ -n "$s" ] || continue
      f="$data/$tool.${s// /_}"
      [ -f "$f" ] || continue
      sort -n "$f" -o "$f"
      width=1; case "$s" in flowlink*whole*) width=3 ;; esac
      plots+=("'$f' using 1:2 with linespoints lw $width title '$s'")
    done
    # Each series once.
    mapfile -t plots < <(printf '%s\n' "${plots[@]}" | awk '!seen[$0]++')
    (IFS=,; echo "plot ${plots[*]}")
  done
  echo "unset multiplot"
} > "$data/plot.gp"
gnuplot "$data/plot.gp"

cat "$report_md"
echo
echo "report: $report_csv $report_md $plot"
