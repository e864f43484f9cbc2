// Speed of the static evaluation: evaluations per second over a fixed set
// of middle-game positions (four roots and every position two plies from
// them), with cold tables, with the pawn hash warm but the evaluation cache
// cold (the common case inside a search), and with both warm. The set-up
// of each position (a copy of the position's globals) is timed apart and
// taken off. Prints a score signature
// that changes when the evaluation does.
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

#include "board/board.h"
#include "eval/eval.h"
#include "interface/interface.h"

// Passes over the set per measurement: enough for a few tenths of a second,
// so that the timer's resolution and the restore cost do not dominate.
static constexpr int Passes = 300;

static const char *const Roots[] = {
    "r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R2QK2R w KQ - 0 9",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "2r2rk1/pp1bqppp/2n1pn2/3p4/3P4/P1NBPN2/1P3PPP/2RQ1RK1 w - - 0 12",
};

// A saved position (a copy of Pos) holds everything the evaluation reads,
// so that a position is restored by an assignment instead of a set-up
// (which would cost more than the evaluation).
static std::vector<Position> Set;

static double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

static Position capture() {
    return Pos;
}

// Sets a captured position up properly (for walking the move tree).
static void set_up(const Position &p) {
    std::memcpy(Board, p.Board, sizeof Board);
    SideToMove = p.SideToMove;
    CastleFlags = p.CastleFlags;
    EnPassantSquare = p.EnPassantSquare;
    setup_position(0);
}

// Adds the current position and every legal line of depth plies below it.
static void collect(int depth) {
    Position here = capture();
    Set.push_back(here);
    if (depth == 0) return;
    MoveListEntry list[MaxMovesPerPosition];
    MoveListEntry *end = king_in_check(SideToMove) ? generate_evasions(list)
                                                   : generate_quiet_moves(generate_captures(list));
    std::vector<Position> children;
    for (MoveListEntry *e = list; e < end; ++e) {
        do_move(e->Move);
        if (!king_in_check(SideToMove ^ 1)) children.push_back(capture());
        undo_move();
    }
    for (const Position &c : children) {
        set_up(c);
        collect(depth - 1);
    }
}

// One pass over the set: seconds spent, with or without evaluating.
static double pass(int evaluate_too, int64_t *signature) {
    auto start = std::chrono::steady_clock::now();
    int64_t sum = 0;
    for (const Position &p : Set) {
        Pos = p;
        if (evaluate_too) sum += evaluate(-32767, 32767);
    }
    double t = seconds_since(start);
    if (signature) *signature = sum;
    return t;
}

// Rate over all the passes, less the restore time of each pass;
// clear_pawn / clear_cache zero the tables before each pass.
static double rate(int clear_pawn, int clear_cache, double setup_time, int64_t *signature) {
    double total = 0;
    for (int i = 0; i < Passes; i++) {
        if (clear_pawn) clear_pawn_hash();
        if (clear_cache) clear_eval_cache();
        total += pass(1, signature);
    }
    // The restore cost is measured apart and never allowed to eat the
    // whole measurement.
    double evaluating = std::max(total - Passes * setup_time, total * 0.1);
    return static_cast<double>(Set.size()) * Passes / evaluating;
}

int main() {
    init_board_tables();
    if (!alloc_pawn_hash() || !alloc_eval_cache()) return 1;
    for (const char *fen : Roots) {
        parse_fen_epd(fen, nullptr);
        collect(2);
    }
    RootSide = White;
    StyleMask = 1;
    select_pawn_table();
    double setup = 1e30;
    for (int i = 0; i < 30; i++)
        setup = std::min(setup, pass(0, nullptr));
    int64_t signature = 0;
    double cold = rate(1, 1, setup, &signature);
    double pawn_warm = rate(0, 1, setup, nullptr);
    double warm = rate(0, 0, setup, nullptr);
    std::printf("positions: %zu (pawn hash %" PRIu32 ", cache %" PRIu32 " entries)\n", Set.size(),
                PawnHashSize, ECacheSize);
    std::printf("cold tables:                    %10.0f evaluations/s\n", cold);
    std::printf("pawn hash warm, cache cold:     %10.0f evaluations/s\n", pawn_warm);
    std::printf("both warm:                      %10.0f evaluations/s\n", warm);
    std::printf("signature: %" PRId64 "\n", signature);
    return 0;
}
