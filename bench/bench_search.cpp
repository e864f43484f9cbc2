// Speed of the search: nodes per second of fixed-depth root searches over a
// fixed set of positions, and the node counts as a signature that changes
// only when the search's behaviour does.
#include <chrono>
#include <cinttypes>
#include <cstdio>

#include "board/board.h"
#include "eval/eval.h"
#include "interface/interface.h"
#include "search/search.h"

// One benchmark position and the depth it is searched to, in plies.
struct BenchPosition {
    const char *Name;
    const char *Fen;
    int Depth;
};

static const BenchPosition Positions[] = {
    {"start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 10},
    {"kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 8},
    {"italian", "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/2NP1N2/PPP2PPP/R1BQK2R b KQkq - 0 5", 8},
    {"queens gambit", "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R w KQ - 0 8", 8},
    {"sicilian", "r1b1kb1r/1pqp1ppp/p1n1pn2/8/3NP3/2N1B3/PPP1BPPP/R2QK2R w KQkq - 2 8", 8},
    {"rook endgame", "8/5pk1/6p1/3R4/r5P1/5K2/5P2/8 w - - 0 40", 11},
    {"pawn endgame", "8/8/1p1k4/p1p5/P1P1K3/1P6/8/8 w - - 0 45", 20},
    {"minor endgame", "8/3b1k2/5p2/1p1B1P2/1P6/4K3/8/8 b - - 0 50", 16},
};

static double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Searches one position from empty tables; returns its nodes.
static uint64_t bench_position(const BenchPosition &p, double *seconds) {
    parse_fen_epd(p.Fen, nullptr);
    clear_search_tables(ClearEmptyAndMarkOld);
    check_game_end(0);
    MaxSearchDepth = p.Depth * OnePly;
    MoveWord best = 0;
    auto start = std::chrono::steady_clock::now();
    search_root(&best, 1, NoTimeLimit, nullptr);
    *seconds = seconds_since(start);
    uint64_t nodes = Nodes;
    std::printf("search %s depth %d nodes: %" PRIu64 " nodes\n", p.Name, p.Depth, nodes);
    std::printf("search %s: %.0f nodes/s\n", p.Name, *seconds > 0 ? nodes / *seconds : 0.0);
    return nodes;
}

int main() {
    init_board_tables();
    if (!alloc_trans_table() || !alloc_pawn_hash() || !alloc_eval_cache()) return 1;
    write_start_position();
    setup_position(1);
    // Quiet, fixed-depth searches that never look at the input.
    PostThinking = 0;
    UciMode = 0;
    time_left = 0;
    CONTROL_IN = 1 << 30;
    uint64_t total = 0;
    double seconds = 0;
    for (const BenchPosition &p : Positions) {
        double s = 0;
        total += bench_position(p, &s);
        seconds += s;
    }
    std::printf("search signature: %" PRIu64 " nodes\n", total);
    std::printf("search total: %.0f nodes/s\n", seconds > 0 ? total / seconds : 0.0);
    return 0;
}
