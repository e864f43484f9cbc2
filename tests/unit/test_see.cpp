// Static exchange values of known positions.
#include <gtest/gtest.h>

#include "search/search.h"
#include "tests/unit/test_board_setup.h"

namespace {

struct SeeCase {
    const char *what;
    const char *fen;
    const char *from, *to;
    int captured, promotion;
    int value;
};

const SeeCase Cases[] = {
    {"undefended pawn takes knight", "4k3/8/8/3n4/4P3/8/8/4K3 w - -", "e4", "d5", BKnight, 0, 300},
    {"queen takes pawn defended by a pawn", "4k3/8/2p5/3p4/8/8/8/3QK3 w - -", "d1", "d5", BPawn, 0,
     -850},
    {"rook takes bishop defended by a pawn", "4k3/8/2p5/3b4/8/8/8/3RK3 w - -", "d1", "d5", BBishop,
     0, -180},
    {"quiet knight move onto a pawn-attacked square", "4k3/8/8/8/4p3/8/8/4K1N1 w - -", "g1", "f3",
     0, 0, -300},
    {"quiet move onto a defended-and-attacked square", "4k3/8/8/8/4p3/8/6P1/4K1N1 w - -", "g1",
     "f3", 0, 0, -200},
    // The rook behind the first capturer does not join in: -380, not +100.
    {"x-ray behind the first capturer ignored", "3r2k1/8/8/3p4/8/3R4/8/3RK3 w - -", "d3", "d5",
     BPawn, 0, -380},
    // The rook behind a recapturing rook does join in.
    {"x-ray behind a recapturer added", "3r2k1/3r4/8/3p4/8/2N5/8/3RK3 w - -", "c3", "d5", BPawn, 0,
     -200},
    {"black to move: pawn takes rook", "4k3/8/8/4p3/3R4/8/8/4K3 b - -", "e5", "d4", WRook, 0, 480},
    {"queen takes knight defended by a queen", "4k3/8/8/3q4/3N4/8/3Q4/K7 b - -", "d5", "d4",
     WKnight, 0, 300 - 950},
    // The king takes part at 5000: retaking into a defended square is dropped.
    {"king recapture into a defended square is dropped", "4k3/b7/8/3q4/3N4/4K3/8/8 b - -", "d5",
     "d4", WKnight, 0, 300},
    {"promotion counts the new piece, the pawn stays a pawn", "1rk5/P7/8/8/8/8/8/4K3 w - -", "a7",
     "b8", BRook, WQueen, 480 + 950 - 100 - 100},
};

} // namespace

TEST(StaticExchange, KnownValues) {
    for (const SeeCase &c : Cases) {
        board_setup(c.fen);
        MoveWord m = make_move_word(sq(c.from), sq(c.to), c.captured, c.promotion);
        EXPECT_EQ(static_exchange(m), c.value) << c.what;
    }
}
