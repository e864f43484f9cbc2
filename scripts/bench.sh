#!/usr/bin/env bash
# Benchmarks the two deliverables side by side: zorbel (plain) and zorbel-pgo
# (profile-guided), and prints for every figure the median of several runs
# of each and the ratio pgo / plain.
#
#   scripts/bench.sh [build-dir] [runs]     (defaults: build, 5; or BENCH_RUNS)
#
# It builds first (scripts/build.sh; BENCH_NO_BUILD=1 skips that), then runs,
# alternating plain and pgo so that drift of the machine hits both alike:
#  - every benchmark build/bench/bench_NAME and its twin bench_NAME_pgo, which
#    differ only in the engine objects they link;
#  - the programs themselves: the console "perf" speed test (its two
#    "Moves per sec" rates) and a "perft" from the start position.
#
# Output form of the benchmarks: lines of the form `NAME: VALUE UNIT`, where
# NAME may hold blanks but no colon, VALUE is a decimal number and UNIT is
# one word or more (e.g. "perft 5 start: 5234567 leaves/s"); also
# `NAME: COUNT in T s, RATE per second`, of which the rate is taken. Every
# other line is ignored. A figure whose unit is no rate (holds neither "/"
# nor "per": a node count, a signature) must be the same in both builds: a
# difference is flagged, since it means they do not behave alike.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-$root/build}"
runs="${2:-${BENCH_RUNS:-5}}"
perft_depth="${BENCH_PERFT_DEPTH:-5}"

if [ "${BENCH_NO_BUILD:-0}" != 1 ]; then
  "$root/scripts/build.sh" "$dir" >/dev/null
fi
dir="$(cd "$dir" && pwd)"
[ -x "$dir/zorbel" ] || { echo "no $dir/zorbel: build first" >&2; exit 1; }
[ -x "$dir/zorbel-pgo" ] || echo "note: no $dir/zorbel-pgo (ZORBEL_PGO off?): plain figures only" >&2

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

# Turns `NAME: VALUE UNIT` lines into SOURCE|NAME|VALUE|UNIT records. The
# form `NAME: COUNT in T s, RATE per second` (a count and its rate) gives
# the rate.
figures() {
  sed -n -e "s/^\([A-Za-z][^:]*\): *[0-9]* in [0-9.]* s, \([0-9.]*\) per second$/$1|\1|\2|per second/p;t" \
         -e "s/^\([A-Za-z][^:]*\): *\([-+0-9.eE]*[0-9]\) *\(.*\)$/$1|\1|\2|\3/p"
}

# Runs one program session in a scratch directory (perft writes root_plys)
# and turns its speed lines into `NAME: VALUE UNIT` lines.
program_figures() {
  local bin="$1" scratch
  scratch="$(mktemp -d -p "$out")"
  (cd "$scratch" && printf 'perf\nperft %s\nquit\n' "$perft_depth" | timeout 300 "$bin" 2>/dev/null || true) |
    awk -v depth="$perft_depth" '
      /^Moves per sec:/ { n++; name = (n == 1) ? "perf generation" : "perf gen/make/unmake"
                          printf "%s: %s moves/s\n", name, $4 }
      /Paths searched:/ { paths = $NF }
      /Time spent:/ && paths != "" { t = $NF
                          if (t > 0) printf "perft %d (program): %.0f leaves/s\n", depth, paths / t
                          paths = "" }'
  rm -rf "$scratch"
}

# 1. Collect: one file per build and run, all figures of that run.
benches=()
for src in "$root"/bench/*.cpp; do
  b="$dir/bench/$(basename "$src" .cpp)"
  if [ -x "$b" ]; then benches+=("$b"); fi
done
for ((i = 1; i <= runs; i++)); do
  for build in plain pgo; do
    suffix=""; program="$dir/zorbel"
    if [ "$build" = pgo ]; then suffix="_pgo"; program="$dir/zorbel-pgo"; fi
    [ -x "$program" ] || continue
    file="$out/$build.$i"
    : >"$file"
    for b in "${benches[@]}"; do
      [ -x "$b$suffix" ] || continue
      (cd "$out" && timeout 600 "$b$suffix" 2>/dev/null || true) | figures "$(basename "$b")" >>"$file"
    done
    program_figures "$program" | figures zorbel >>"$file"
  done
  echo "run $i of $runs done" >&2
done

# 2. Medians and ratios.
python3 - "$out" "$runs" <<'EOF'
import os, statistics, sys
out, runs = sys.argv[1], int(sys.argv[2])
figures = {}   # (source, name) -> {"unit": u, "plain": [...], "pgo": [...]}
order = []
for build in ("plain", "pgo"):
    for i in range(1, runs + 1):
        path = os.path.join(out, "%s.%d" % (build, i))
        if not os.path.exists(path):
            continue
        for line in open(path):
            source, name, value, unit = line.rstrip("\n").split("|", 3)
            key = (source, name)
            if key not in figures:
                figures[key] = {"unit": unit, "plain": [], "pgo": []}
                order.append(key)
            figures[key][build].append(float(value))
if not order:
    print("no figures: no benchmark or speed test printed any")
    sys.exit(0)
print("%-16s %-34s %16s %16s %7s  %s" % ("source", "figure", "zorbel", "zorbel-pgo", "pgo/pl", "unit"))
differ = False
for key in order:
    f = figures[key]
    med = {b: statistics.median(f[b]) if f[b] else None for b in ("plain", "pgo")}
    constant = "/" not in f["unit"] and "per" not in f["unit"]
    mark = ""
    if constant and med["plain"] is not None and med["pgo"] is not None and med["plain"] != med["pgo"]:
        mark = "  <-- differs"
        differ = True
    ratio = "%7.3f" % (med["pgo"] / med["plain"]) if med["pgo"] is not None and med["plain"] else "      -"
    cell = lambda v: "%16s" % ("-" if v is None else "%.6g" % v if abs(v) < 1e6 else "%.0f" % v)
    print("%-16s %-34s %s %s %s  %s%s" % (key[0], key[1][:34], cell(med["plain"]), cell(med["pgo"]), ratio, f["unit"], mark))
print("(medians of %d runs each)" % runs)
if differ:
    print("WARNING: a figure that should be the same in both builds differs")
EOF
