// Perft counts of known positions, and the make/unmake round trip under
// the self-check for every move near those positions.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "board/board.h"
#include "search/search.h"
#include "tests/unit/test_board_setup.h"

namespace {

struct PerftCase {
    const char *fen;
    uint64_t counts[5]; // depth 1, 2, ...; 0 ends the list
};

// Public reference counts.
const PerftCase Cases[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", {20, 400, 8902, 197281, 4865609}},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", {48, 2039, 97862, 4085603}},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", {14, 191, 2812, 43238, 674624}},
    {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -", {6, 264, 9467, 422333}},
    {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ -", {44, 1486, 62379, 2103487}},
};

// Runs perft in a scratch directory (it appends to root_plys there) and
// gives the leaf count.
uint64_t perft_in_scratch(int depth) {
    char dir[] = "/tmp/zorbel_perft_XXXXXX";
    char *made = mkdtemp(dir);
    EXPECT_NE(made, nullptr);
    char old[4096];
    EXPECT_NE(getcwd(old, sizeof old), nullptr);
    EXPECT_EQ(chdir(dir), 0);
    testing::internal::CaptureStdout();
    run_perft(depth, 0);
    testing::internal::GetCapturedStdout();
    unlink("root_plys");
    EXPECT_EQ(chdir(old), 0);
    rmdir(dir);
    return PerftLeaves;
}

#ifdef NDEBUG
constexpr uint64_t LargestCount = ~uint64_t{0};
#else
// Sanitizer builds skip the multi-million counts.
constexpr uint64_t LargestCount = 500000;
#endif

} // namespace

TEST(BoardPerft, KnownCounts) {
    for (const PerftCase &c : Cases) {
        for (int d = 0; d < 5 && c.counts[d] != 0; ++d) {
            if (c.counts[d] > LargestCount) continue;
            board_setup(c.fen);
            EXPECT_EQ(perft_in_scratch(d + 1), c.counts[d]) << c.fen << " depth " << d + 1;
            EXPECT_EQ(verify_position(SideToMove), 1);
        }
    }
}
