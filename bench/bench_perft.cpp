// Speed of the board machinery: perft leaves per second from two positions
// and the two rates of the console speed test ("perf").
#include <chrono>
#include <cinttypes>
#include <cstdio>

#include "board/board.h"
#include "search/search.h"

// Rounds of each speed-test phase, as the console "perf" runs them.
static constexpr int PerfRounds = 1000000;

static const char *const StartPlacement = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR";
static const char *const KiwipetePlacement =
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R";

static double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Writes a FEN placement, white to move with all rights, and sets it up.
static void set_placement(const char *placement) {
    static const char Letters[] = ".PNBRQKpnbrqk";
    int s = 0;
    for (const char *p = placement; *p; ++p) {
        if (*p == '/') continue;
        if (*p >= '1' && *p <= '8') {
            for (int n = *p - '0'; n > 0; --n)
                Board[s++] = Empty;
            continue;
        }
        for (int c = 1; c <= 12; ++c) {
            if (Letters[c] == *p) Board[s++] = static_cast<int8_t>(c);
        }
    }
    SideToMove = White;
    CastleFlags = WhiteShortRight | WhiteLongRight | BlackShortRight | BlackLongRight;
    EnPassantSquare = NoSquare;
    setup_position(0);
}

// Perft through the engine's own recursion; the root level is walked here
// so that no root_plys records are written.
static uint64_t perft_leaves(int depth) {
    MoveListEntry *end = generate_quiet_moves(generate_captures(MoveStack));
    MoveListEnd[1] = end;
    PerftDepth = depth;
    PerftLeaves = 0;
    for (MoveListEntry *e = MoveStack; e < end; ++e) {
        do_move(e->Move);
        if (!king_in_check(SideToMove ^ 1)) {
            InCheck[2] = king_in_check(SideToMove);
            perft_count(2);
        }
        undo_move();
    }
    return PerftLeaves;
}

static void bench_perft(const char *name, const char *placement, int depth) {
    set_placement(placement);
    auto start = std::chrono::steady_clock::now();
    uint64_t leaves = perft_leaves(depth);
    double s = seconds_since(start);
    std::printf("perft %d %s leaves: %" PRIu64 " leaves\n", depth, name, leaves);
    std::printf("perft %d %s: %.0f leaves/s\n", depth, name, leaves / s);
}

// The two phases of the console speed test on the start position.
static void bench_perf() {
    set_placement(StartPlacement);
    uint64_t total = 0;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < PerfRounds; ++i) {
        MoveListEnd[0] = generate_quiet_moves(generate_captures(MoveStack));
        total += static_cast<uint64_t>(MoveListEnd[0] - MoveStack);
    }
    std::printf("perf generated: %.0f moves/s\n", total / seconds_since(start));
    total = 0;
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < PerfRounds; ++i) {
        MoveListEnd[0] = generate_quiet_moves(generate_captures(MoveStack));
        total += static_cast<uint64_t>(MoveListEnd[0] - MoveStack);
        for (MoveListEntry *e = MoveListEnd[0] - 1; e >= MoveStack; --e) {
            make_move(e->Move);
            unmake_move();
        }
    }
    std::printf("perf gen/made/unmade: %.0f moves/s\n", total / seconds_since(start));
}

int main() {
    init_board_tables();
    write_start_position();
    setup_position(1);
    bench_perft("start", StartPlacement, 5);
    bench_perft("kiwipete", KiwipetePlacement, 4);
    bench_perf();
    return 0;
}
