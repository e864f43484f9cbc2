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

// Everything the evaluation reads, so that a position is restored by a
// copy instead of a set-up (which would cost more than the evaluation).
struct Position {
    int8_t board[64];
    int32_t side, ep, king_b, king_n;
    uint16_t castle;
    uint64_t pawn_key, key, occupied[2], pieces[13], rot90, rot45, rot315;
    int32_t material[2], piece_count[2], pawn_count[2];
};

static std::vector<Position> Set;

static double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

static Position capture() {
    Position p;
    std::memcpy(p.board, Board, sizeof Board);
    p.side = SideToMove;
    p.ep = EnPassantSquare;
    p.king_b = PosReyB;
    p.king_n = PosReyN;
    p.castle = CastleFlags;
    p.pawn_key = PawnKey;
    p.key = HashGlob;
    std::memcpy(p.occupied, Occupied, sizeof p.occupied);
    std::memcpy(p.pieces, PieceBitboards, sizeof p.pieces);
    p.rot90 = Rotado90;
    p.rot45 = Rotado45;
    p.rot315 = Rotado315;
    std::memcpy(p.material, Material, sizeof p.material);
    std::memcpy(p.piece_count, Piezas, sizeof p.piece_count);
    std::memcpy(p.pawn_count, NumPeones, sizeof p.pawn_count);
    return p;
}

static void restore(const Position &p) {
    std::memcpy(Board, p.board, sizeof Board);
    SideToMove = p.side;
    EnPassantSquare = p.ep;
    PosReyB = p.king_b;
    PosReyN = p.king_n;
    CastleFlags = p.castle;
    PawnKey = p.pawn_key;
    HashGlob = p.key;
    std::memcpy(Occupied, p.occupied, sizeof p.occupied);
    std::memcpy(PieceBitboards, p.pieces, sizeof p.pieces);
    Rotado90 = p.rot90;
    Rotado45 = p.rot45;
    Rotado315 = p.rot315;
    std::memcpy(Material, p.material, sizeof p.material);
    std::memcpy(Piezas, p.piece_count, sizeof p.piece_count);
    std::memcpy(NumPeones, p.pawn_count, sizeof p.pawn_count);
}

// Sets a captured position up properly (for walking the move tree).
static void set_up(const Position &p) {
    std::memcpy(Board, p.board, sizeof Board);
    SideToMove = p.side;
    CastleFlags = p.castle;
    EnPassantSquare = p.ep;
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
        make_move(e->Move);
        if (!king_in_check(SideToMove)) {
            SideToMove ^= 1;
            children.push_back(capture());
            SideToMove ^= 1;
        }
        unmake_move();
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
        restore(p);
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
