#!/usr/bin/env bash
# Measures the speed of two engine programs against each other, A against B,
# in interleaved whole-process runs, and prints per figure the median of the
# paired ratios A/B with their range.
#
#   scripts/bench.sh [options]
#     --a PROGRAM     program A          (default: BUILD/zorbel-pgo)
#     --b PROGRAM     program B          (default: BUILD/zorbel)
#     --base DIR      B is DIR/zorbel and A is BUILD/zorbel: a change against
#                     a build of the code before it (after / before)
#     --build DIR     the build directory BUILD (default: build/)
#     --pairs N       pairs per figure (default 10, the least that is useful)
#     --only KIND     nps or perft: one kind of figure only
#     --no-peers      no runs of other engines
#     --all-peers     every installed peer on every figure it can run (longer)
#     --no-build      do not build BUILD first
#
# Figures (every one timed by the wall clock around the whole process, from
# its start to its exit, over runs of a second or more):
#  - nps: a fixed-depth UCI search (Hash 64) of six positions, nodes per
#    second. The two programs must visit the same nodes: a node count or a
#    best move that differs between A and B is flagged;
#  - perft: start position perft 6 and Kiwipete perft 5 in the console,
#    leaves per second; the leaf counts must agree.
# Runs are interleaved A B B A A B ..., figure by figure within each round
# (who goes first alternates, so that neither gains from its place), so that
# drift of a shared machine hits both alike; ratios are taken pair by pair.
# A ratio above 1 means A is faster.
#
# Peers, run in the same rounds when installed and skipped otherwise (the
# ratio is A / peer): Debian's Sjeng for start position perft 6 (its perft
# makes every leaf, as ours does), and Glaurung, or GNU Chess when Glaurung
# is absent, for the nps figures: one thread, no book, searching every
# position for as long as A's run took. --all-peers adds Sjeng on Kiwipete
# and runs both nps peers. The default run takes about ten minutes.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
a="" b="" base="" pairs=10 only="" peers=1 all_peers=0 do_build=1
while [ $# -gt 0 ]; do
  case "$1" in
    --a) a="$2"; shift 2 ;;
    --b) b="$2"; shift 2 ;;
    --base) base="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    --pairs) pairs="$2"; shift 2 ;;
    --only) only="$2"; shift 2 ;;
    --no-peers) peers=0; shift ;;
    --all-peers) all_peers=1; shift ;;
    --no-build) do_build=0; shift ;;
    -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d'; exit 0 ;;
    *) echo "unknown option: $1 (see --help)" >&2; exit 2 ;;
  esac
done

if [ "$do_build" = 1 ] && [ -z "$a" ]; then
  "$root/scripts/build.sh" "$build" >/dev/null
fi
if [ -n "$base" ]; then
  a="${a:-$build/zorbel}"
  b="${b:-$base/zorbel}"
else
  a="${a:-$build/zorbel-pgo}"
  b="${b:-$build/zorbel}"
fi
for p in "$a" "$b"; do
  [ -x "$p" ] || { echo "no program $p: build first" >&2; exit 1; }
done

# Peers found on PATH or in Debian's games directory; empty when absent.
find_peer() {
  if [ "$peers" != 1 ]; then return 0; fi
  command -v "$1" 2>/dev/null || { [ -x "/usr/games/$1" ] && echo "/usr/games/$1"; } || true
}
sjeng="$(find_peer sjeng)"
glaurung="$(find_peer glaurung)"
gnuchess="$(find_peer gnuchess)"
if [ "$all_peers" != 1 ] && [ -n "$glaurung" ]; then gnuchess=""; fi

exec python3 - "$a" "$b" "$pairs" "$only" "$sjeng" "$glaurung" "$gnuchess" "$all_peers" <<'EOF'
import os, shutil, statistics, subprocess, sys, tempfile, time

prog_a, prog_b, pairs, only, sjeng, glaurung, gnuchess, all_peers = sys.argv[1:9]
pairs = int(pairs)
all_peers = all_peers == "1"

# The six search positions and their depths: middlegames of several kinds
# and an endgame, each a search of one to three seconds on this machine.
SEARCHES = [
    ("start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 12),
    ("kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 10),
    ("italian", "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/2NP1N2/PPP2PPP/R1BQK2R b KQkq - 0 5", 10),
    ("queens gambit", "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R w KQ - 0 8", 11),
    ("sicilian", "r1b1kb1r/1pqp1ppp/p1n1pn2/8/3NP3/2N1B3/PPP1BPPP/R2QK2R w KQkq - 2 8", 9),
    ("rook endgame", "8/5pk1/6p1/3R4/r5P1/5K2/5P2/8 w - - 0 40", 14),
]
PERFTS = [
    ("start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 6),
    ("kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 5),
]
TIMEOUT = 600

scratch = tempfile.mkdtemp(prefix="zorbel-bench-")


def run(argv, dialogue):
    """Starts argv in the scratch directory, plays the dialogue (a list of
    (line to send, prefix of the reply to wait for or None)), and returns
    (wall seconds of the whole process, every line it printed)."""
    start = time.perf_counter()
    p = subprocess.Popen(argv, cwd=scratch, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True, encoding="latin-1")
    lines = []
    for send, wait in dialogue:
        p.stdin.write(send + "\n")
        p.stdin.flush()
        while wait is not None:
            line = p.stdout.readline()
            if not line:
                break
            lines.append(line.rstrip("\n"))
            if wait in line:
                break
    p.stdin.close()
    lines += [l.rstrip("\n") for l in p.stdout]
    p.wait(timeout=TIMEOUT)
    return time.perf_counter() - start, lines


# Peers search on one thread, without a book, as Zorbel does.
PEER_OPTIONS = ["Threads value 1", "OwnBook value false"]


def uci_search(prog, fen, limit, options=()):
    """A UCI search to a limit ("depth 12", "movetime 1500"); returns
    (seconds, nodes of the last report, best move)."""
    setup = [("setoption name " + o, None) for o in options]
    seconds, lines = run([prog], [("uci", "uciok"), ("setoption name Hash value 64", None)] +
                         setup + [("isready", "readyok"), ("position fen " + fen, None),
                                  ("go " + limit, "bestmove"), ("quit", None)])
    nodes, best = 0, "?"
    for line in lines:
        words = line.split()
        if line.startswith("info") and "nodes" in words:
            nodes = int(words[words.index("nodes") + 1])
        if line.startswith("bestmove"):
            best = words[1]
    return seconds, nodes, best


def zorbel_perft(prog, fen, depth):
    """Console perft; returns (seconds, leaves)."""
    seconds, lines = run([prog], [("setboard " + fen, None), ("perft %d" % depth, "Time spent"),
                                  ("quit", None)])
    leaves = [int(l.split()[-1]) for l in lines if "Paths searched:" in l]
    return seconds, leaves[-1] if leaves else 0


def sjeng_perft(fen, depth):
    seconds, lines = run([sjeng], [("xboard", None), ("setboard " + fen, None),
                                   ("perft %d" % depth, "Time"), ("quit", None)])
    leaves = [int(l.split()[-1]) for l in lines if l.startswith("Raw nodes")]
    return seconds, leaves[-1] if leaves else 0


# figure name -> {"unit", "a": [rate], "b": [rate], "ratio": [a/b],
#                 peer name -> [a/peer], "fixed_a", "fixed_b": sets}
figures = {}
order = []


def figure(name, unit):
    if name not in figures:
        figures[name] = {"unit": unit, "a": [], "b": [], "ratio": [], "peers": {},
                         "fixed_a": set(), "fixed_b": set()}
        order.append(name)
    return figures[name]


def in_turn(first, run_a, run_b):
    """Runs A and B, A first when first is set; returns (A's, B's) result."""
    if first:
        ra = run_a()
        return ra, run_b()
    rb = run_b()
    return run_a(), rb


def round_nps(first):
    for name, fen, depth in SEARCHES:
        f = figure("nps %s d%d" % (name, depth), "nodes/s")
        limit = "depth %d" % depth
        (ta, na, ma), (tb, nb, mb) = in_turn(first, lambda: uci_search(prog_a, fen, limit),
                                             lambda: uci_search(prog_b, fen, limit))
        ra, rb = na / ta, nb / tb
        f["a"].append(ra)
        f["b"].append(rb)
        f["ratio"].append(ra / rb)
        f["fixed_a"].add((na, ma))
        f["fixed_b"].add((nb, mb))
        # A peer searches as long as A did, so both rates cover the same span.
        for peer, path in (("glaurung", glaurung), ("gnuchess", gnuchess)):
            if not path:
                continue
            tp, np_, _ = uci_search(path, fen, "movetime %d" % max(1000, int(ta * 1000)),
                                    PEER_OPTIONS)
            if np_ > 0:
                f["peers"].setdefault(peer, []).append(ra / (np_ / tp))


def round_perft(first):
    for name, fen, depth in PERFTS:
        f = figure("perft %d %s" % (depth, name), "leaves/s")
        (ta, la), (tb, lb) = in_turn(first, lambda: zorbel_perft(prog_a, fen, depth),
                                     lambda: zorbel_perft(prog_b, fen, depth))
        ra, rb = la / ta, lb / tb
        f["a"].append(ra)
        f["b"].append(rb)
        f["ratio"].append(ra / rb)
        f["fixed_a"].add(la)
        f["fixed_b"].add(lb)
        if sjeng and (all_peers or name == "start"):
            ts, ls = sjeng_perft(fen, depth)
            if ls == la:
                f["peers"].setdefault("sjeng", []).append(ra / (ls / ts))


def ratio_cell(values):
    if not values:
        return "-"
    return "%.3f [%.3f %.3f]" % (statistics.median(values), min(values), max(values))


rounds = []
if only in ("", "nps"):
    rounds.append(round_nps)
if only in ("", "perft"):
    rounds.append(round_perft)
if not rounds:
    sys.exit("--only takes nps or perft")
# GNU Chess speaks UCI only with --uci.
if gnuchess:
    wrapper = os.path.join(scratch, "gnuchess-uci")
    with open(wrapper, "w") as w:
        w.write("#!/bin/sh\nexec %s --uci\n" % gnuchess)
    os.chmod(wrapper, 0o755)
    gnuchess = wrapper
print("A: %s\nB: %s\npeers: %s\n%d pairs per figure, wall clock of whole processes" %
      (prog_a, prog_b, ", ".join(p for p, x in (("sjeng", sjeng), ("glaurung", glaurung),
                                                ("gnuchess", gnuchess)) if x) or "none", pairs))
sys.stdout.flush()
try:
    for i in range(pairs):
        for r in rounds:
            r(i % 2 == 0)
        print("pair %d of %d done" % (i + 1, pairs), file=sys.stderr)
finally:
    shutil.rmtree(scratch, ignore_errors=True)

peer_names = sorted({p for n in order for p in figures[n]["peers"]})
head = "%-24s %12s %12s  %-23s" % ("figure", "A median", "B median", "A/B median [min max]")
for p in peer_names:
    head += "  %-23s" % ("A/%s" % p)
print(head)
differ = False
for name in order:
    f = figures[name]
    mark = ""
    if len(f["fixed_a"] | f["fixed_b"]) != 1:
        mark = "  <-- counts differ: %s / %s" % (sorted(f["fixed_a"]), sorted(f["fixed_b"]))
        differ = True
    line = "%-24s %12.0f %12.0f  %-23s" % (name, statistics.median(f["a"]),
                                            statistics.median(f["b"]), ratio_cell(f["ratio"]))
    for p in peer_names:
        line += "  %-23s" % ratio_cell(f["peers"].get(p, []))
    print(line + mark)
nps = [statistics.median(figures[n]["ratio"]) for n in order if n.startswith("nps")]
if nps:
    print("nps: median of the six positions' A/B medians %.3f [%.3f %.3f]" %
          (statistics.median(nps), min(nps), max(nps)))
print("(rates per second of the whole process; ratios above 1: A faster)")
if differ:
    print("WARNING: A and B do not visit the same nodes or leaves")
EOF
