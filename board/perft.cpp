// Test facilities of the board machinery: perft (counting legal move
// paths) and the generator speed test.
#include <cinttypes>
#include <cstdio>

#include "board/board.h"
#include "platform/platform.h"

// Rounds of each phase of the speed test.
static constexpr int PerfRounds = 1000000;
// File that receives the per-root-move counts.
static constexpr const char *RootPlysFile = "root_plys";

static_assert(MaxPerftDepth + 2 <= MaxPly, "perft plies must fit the per-ply arrays");
static_assert((MaxPerftDepth + 1) * MaxMovesPerPosition <= MoveStackSize,
              "every perft ply must find room for a full move list");

int32_t PerftDepth;
uint64_t PerftLeaves;

static void append_root_count(uint64_t count);
template <int Side>
static uint64_t count_last_ply(const MoveListEntry *begin, const MoveListEntry *end);
static double elapsed_seconds(int32_t start_cs);

// Seconds since start_cs on the centisecond clock.
static double elapsed_seconds(int32_t start_cs) {
    return static_cast<uint32_t>(tick_count_cs() - start_cs) * 0.01;
}

// Appends " count" to the record that append_fen_to_file has just begun.
static void append_root_count(uint64_t count) {
    FILE *f = std::fopen(RootPlysFile, "a");
    if (!f) return;
    std::fprintf(f, " %" PRIu64, count);
    std::fclose(f);
}

// Counts the legal paths from ply up to PerftDepth into PerftLeaves.
int perft_count(int ply) {
    // 1. A full path.
    if (ply > PerftDepth) {
        PerftLeaves += 1;
        return 0;
    }
    // 2. This ply's list, above the parent's.
    MoveListEntry *begin = MoveListEnd[ply - 1];
    MoveListEntry *end =
        InCheck[ply] ? generate_evasions(begin) : generate_quiet_moves(generate_captures(begin));
    MoveListEnd[ply] = end;
    // 3. On the last ply below the root (whose moves are recorded) a legal
    //    move is a full path: it is made and tested, but needs no check flag
    //    and no call of its own.
    if (ply == PerftDepth && ply > 1) {
        PerftLeaves += SideToMove == White ? count_last_ply<White>(begin, end)
                                           : count_last_ply<Black>(begin, end);
        return 0;
    }
    // 4. Every legal move, recursively.
    for (MoveListEntry *e = begin; e < end; ++e) {
        do_move(e->Move);
        if (king_in_check(SideToMove ^ 1)) {
            undo_move();
            continue;
        }
        InCheck[ply + 1] = king_in_check(SideToMove);
        uint64_t before = PerftLeaves;
        // A count is written only behind a record that was begun.
        int recorded = ply == 1 && append_fen_to_file(RootPlysFile);
        perft_count(ply + 1);
        if (recorded) append_root_count(PerftLeaves - before);
        undo_move();
    }
    return 0;
}

// The legal moves of Side in the list, each made, tested and unmade; the
// side is a constant so that the king test reads fixed addresses, and the
// count stays in a register.
template <int Side>
static uint64_t count_last_ply(const MoveListEntry *begin, const MoveListEntry *end) {
    uint64_t legal = 0;
    for (const MoveListEntry *e = begin; e < end; ++e) {
        make_move(e->Move);
        legal += !king_in_check(Side);
        unmake_move();
    }
    return legal;
}

// Counts and prints the paths of the given length from the current
// position; xboard selects the telluser form.
void run_perft(int depth, int xboard) {
    if (depth > MaxPerftDepth) {
        print_and_log("Perft depth %d is too deep (at most %d).\n", depth, MaxPerftDepth);
        return;
    }
    // 1. Counters, the list base, the check flag and the clock.
    PerftLeaves = 0;
    MoveListEnd[0] = MoveStack;
    InCheck[1] = king_in_check(SideToMove);
    const int32_t start = tick_count_cs();
    PerftDepth = depth;
    // 2. Count.
    perft_count(1);
    // 3. Report.
    print_and_log("\n%sPaths searched: %" PRIu64, xboard ? "telluser " : "", PerftLeaves);
    print_and_log("%sTime spent: %0.2f\n", xboard ? ";  " : "\n", elapsed_seconds(start));
    // 4. The list base now holds perft's lists: rebuild the root list.
    build_root_list();
}

// Prints the elapsed time, a total and its rate per second.
static void print_perf_phase(const char *label, uint64_t total, double seconds) {
    print_and_log("\nTime spent:              %.2f\n", seconds);
    print_and_log("%s%" PRIu64 "\n", label, total);
    if (seconds > 0)
        print_and_log("Moves per sec:           %.3f\n", total / seconds);
    else
        print_and_log("Moves per sec:           (too fast to measure)\n");
}

// The speed test: times the bare generators, then generation with a make
// and an unmake of every move, a million rounds each.
void run_speed_test() {
    // 1. Generation only.
    uint64_t total = 0;
    int32_t start = tick_count_cs();
    for (int i = 0; i < PerfRounds; ++i) {
        MoveListEnd[0] = generate_captures(MoveStack);
        MoveListEnd[0] = generate_quiet_moves(MoveListEnd[0]);
        total += static_cast<uint64_t>(MoveListEnd[0] - MoveStack);
    }
    print_perf_phase("Moves generated:         ", total, elapsed_seconds(start));
    // 2. Generation, make and unmake, without flipping the side.
    total = 0;
    start = tick_count_cs();
    for (int i = 0; i < PerfRounds; ++i) {
        MoveListEnd[0] = generate_captures(MoveStack);
        MoveListEnd[0] = generate_quiet_moves(MoveListEnd[0]);
        total += static_cast<uint64_t>(MoveListEnd[0] - MoveStack);
        for (MoveListEntry *e = MoveListEnd[0] - 1; e >= MoveStack; --e) {
            make_move(e->Move);
            unmake_move();
        }
    }
    print_perf_phase("Moves gen/made/unmade:   ", total, elapsed_seconds(start));
    // 3. The list base now holds the test's lists: rebuild the root list.
    build_root_list();
}
