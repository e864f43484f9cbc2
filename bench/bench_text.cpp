// Speed of the game-position routines: building the legal root list, and
// writing and reading every root move as SAN, on a few positions.
#include <chrono>
#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "interface/interface.h"
#include "search/search.h"

// Repetitions per position for each measurement.
static constexpr int Rounds = 20000;

// All four have white to move. In the third the bishop on b6 checks the king on g1, so the list
// holds only evasions; in the fourth the d7 pawn can promote by capturing on c8.
static const char *const Positions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ -",
};

static double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Root-list builds per second over all positions.
static void bench_root_list() {
    long builds = 0;
    // The clock also covers the four FEN set-ups, one per 20000 builds, too few to matter.
    const auto start = std::chrono::steady_clock::now();
    for (const char *fen : Positions) {
        parse_fen_epd(fen, nullptr);
        for (int i = 0; i < Rounds; i++)
            check_game_end(0);
        builds += Rounds;
    }
    const double elapsed = seconds_since(start);
    std::printf("root list builds: %ld in %.3f s, %.0f per second\n", builds, elapsed,
                elapsed > 0 ? builds / elapsed : 0.0);
}

// SAN writes, then parses of the written text, of every root move.
static void bench_san() {
    long writes = 0, parses = 0;
    double write_time = 0, parse_time = 0;
    for (const char *fen : Positions) {
        parse_fen_epd(fen, nullptr);
        check_game_end(0);
        // The root list starts at the base of the move stack, so the distance to its end is the
        // number of legal moves: 20 in the start position.
        const int count = static_cast<int>(MoveListEnd[0] - MoveStack);
        static char texts[MaxMovesPerPosition][SanBufferSize];
        auto start = std::chrono::steady_clock::now();
        for (int r = 0; r < Rounds; r++)
            for (int i = 0; i < count; i++)
                format_san_move(MoveStack[i].Move, texts[i]);
        write_time += seconds_since(start);
        // The start position adds 20 * 20000 = 400000 writes.
        writes += static_cast<long>(count) * (Rounds);
        // Restarted so that parsing is timed apart from writing; texts now holds the last round's
        // words.
        start = std::chrono::steady_clock::now();
        for (int r = 0; r < Rounds; r++) {
            for (int i = 0; i < count; i++) {
                char copy[SanBufferSize];
                // The parser edits its text in place, so each round needs a fresh copy; the
                // copying counts in the parse time.
                std::memcpy(copy, texts[i], SanBufferSize);
                MoveWord move;
                parse_move_text(copy, &move);
            }
        }
        parse_time += seconds_since(start);
        parses += static_cast<long>(count) * (Rounds);
    }
    std::printf("SAN writes: %ld in %.3f s, %.0f per second\n", writes, write_time,
                write_time > 0 ? writes / write_time : 0.0);
    std::printf("SAN parses: %ld in %.3f s, %.0f per second\n", parses, parse_time,
                parse_time > 0 ? parses / parse_time : 0.0);
}

int main() {
    // The tables come first, since attack look-ups in the set-up and move generation read them.
    init_board_tables();
    write_start_position();
    setup_position(0);
    bench_root_list();
    bench_san();
    return 0;
}
