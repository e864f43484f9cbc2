// Special endgames: the bare-king mates, the cannot-win caps (two knights,
// no pawns and little extra material, rook pawns, wrong bishops), the
// opposition, bishops of opposite colours and the development terms.
#include <gtest/gtest.h>

#include "tests/unit/test_eval_support.h"

namespace {

TEST(EvalEndgame, BareKingMatesAnswerAtOnce) {
    struct Case {
        const char *fen;
        int want;
    };
    const Case cases[] = {
        // Bishop and knight, light bishop, king a8, white king c7: 100 -
        // 6 x 3 + 900, negated with black to move.
        {"k7/2K5/8/8/8/8/8/5BN1 b - -", -(100 - 18 + 900)},
        {"k7/2K5/8/8/8/8/8/5BN1 w - -", 100 - 18 + 900},
        // Dark bishop: the table is read with the file mirrored (a8 -> h8: 30).
        {"k7/2K5/8/8/8/8/8/2B3N1 w - -", 30 - 18 + 900},
        // Two bishops: the edge table, king b6 three steps from a8.
        {"k7/8/1K6/8/8/8/8/2BB4 w - -", 100 - 18 + 900},
        // Black's two bishops against the white king on f2 (70 there).
        {"8/8/8/8/8/8/5K2/4k1bb b - -", 70 - 6 * TaxiDistance[sq("f2")][sq("e1")] + 900},
    };
    for (const Case &c : cases) {
        uint32_t cached = CachedEvals, evaluations = Evaluations;
        EXPECT_EQ(eval_fen(c.fen), c.want) << c.fen;
        EXPECT_EQ(Evaluations, evaluations + 1);
        EXPECT_EQ(CachedEvals, cached);
        EXPECT_EQ(evaluate(-WideWindow, WideWindow), c.want); // never cached
        EXPECT_EQ(CachedEvals, cached);
    }
}

TEST(EvalEndgame, RookAgainstBareKingGetsNoSpecialValue) {
    int v = eval_fen("k7/8/8/8/8/8/8/R3K3 w - -");
    EXPECT_EQ(Eval.WinCap[White], 32767);
    EXPECT_GT(v, 400);
    EXPECT_EQ(v % 3, 0);
}

struct CapCase {
    const char *fen;
    int white_cap, black_cap;
    const char *note;
};

TEST(EvalEndgame, CannotWinCaps) {
    const CapCase cases[] = {
        {"4k3/8/8/8/8/8/8/2N1KN2 w - -", 0, 0, "two knights"},
        {"4k3/4p3/8/8/8/8/8/2N1KN2 w - -", 32767, -32767, "two knights, black pawn"},
        {"4k3/8/8/8/8/8/8/2B1KR2 w - -", 32767, 0, "rook and bishop: 7 pawns up"},
        {"4k3/8/8/8/8/8/8/1R2K3 w - -", 32767, 0, "rook: 4 up"},
        {"4k3/8/8/8/8/8/8/1B2K3 w - -", 0, 0, "bishop: 3 up"},
        {"3qk3/8/8/8/8/8/8/2RRK3 w - -", 0, -32767, "two rooks against a queen"},
        {"4k3/8/8/8/8/8/8/3QK3 w - -", 32767, 0, "queen against nothing"},
        // A dark bishop and a-pawns: the black king on b8 holds a8.
        {"1k6/8/8/8/8/P7/8/2B1K3 w - -", 0, 0, "wrong bishop, white to move"},
        {"1k6/8/8/8/8/P7/8/2B1K3 b - -", 0, 0, "wrong bishop, black to move"},
        {"1k6/8/8/8/8/P7/8/3BK3 w - -", 32767, 0, "right bishop"},
        // Rook pawns with the defending king in front (no pieces).
        {"7k/8/8/8/8/7P/8/6K1 w - -", 0, 0, "h-pawn, king h8"},
        {"8/8/8/8/8/7P/8/k5K1 w - -", 32767, 0, "h-pawn, king far"},
    };
    for (const CapCase &c : cases) {
        eval_fen(c.fen);
        EXPECT_EQ(Eval.WinCap[White], c.white_cap) << c.note;
        EXPECT_EQ(Eval.WinCap[Black], c.black_cap) << c.note;
    }
}

TEST(EvalEndgame, WrongBishopWithTheDefenderToMove) {
    // Black king c8, not yet in the corner: to move it reaches b8 (or b7),
    // which no white piece attacks.
    board_setup("2k5/8/8/8/8/P7/8/2B1K3 b - -");
    EXPECT_EQ(white_wrong_bishop_draw(), 1);
    board_setup("2k5/8/8/8/8/P7/8/2B1K3 w - -");
    EXPECT_EQ(white_wrong_bishop_draw(), 0);
    // Every corner square next to the king attacked: no draw.
    board_setup("2k5/8/1K6/4B3/8/P7/8/8 b - -");
    EXPECT_EQ(white_wrong_bishop_draw(), 0);
}

TEST(EvalEndgame, Opposition) {
    eval_fen("8/p7/4k3/8/4K3/8/P7/8 w - -");
    EXPECT_EQ(Eval.ExtraScore, -7);
    eval_fen("8/p7/4k3/8/4K3/8/P7/8 b - -");
    EXPECT_EQ(Eval.ExtraScore, 7);
    eval_fen("8/p7/6k1/8/4K3/8/P7/8 w - -"); // e4 and g6 share a diagonal
    EXPECT_EQ(Eval.ExtraScore, 0);
}

TEST(EvalEndgame, OppositeBishopsHalveTheScore) {
    eval_fen("4k3/pp6/8/2b5/8/8/PP2B3/4K3 w - -");
    EXPECT_EQ(Eval.OppositeBishops, 1);
    eval_fen("4k3/pp6/8/3b4/8/8/PP2B3/4K3 w - -");
    EXPECT_EQ(Eval.OppositeBishops, 0);
}

TEST(EvalEndgame, DevelopmentTerms) {
    struct Case {
        const char *fen;
        int want;
    };
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 0},
        {"rnbqkbnr/pppppppp/8/8/8/4N3/PPPPPPPP/RNBQKB1R w KQkq -", -10},
        {"rn1qkbnr/pppppppp/4b3/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 10}, // d6 empty: no d-term
        {"r1bqkbnr/pp1ppppp/2n5/3p4/3P4/2N5/PPP1PPPP/R1BQKBNR w KQkq -", -10},
        {"r1bqkbnr/ppp1pppp/2n5/3p4/3P4/2N5/PPP1PPPP/R1BQKBNR w KQkq -", 0},
    };
    for (const Case &c : cases) {
        board_setup(c.fen);
        EXPECT_EQ(eval_development(), c.want) << c.fen;
    }
    // Not in the opening phase: a blocked e-pawn earns nothing.
    eval_fen("4k3/pppppppp/8/8/8/4N3/PPPPPPPP/4K3 w - -");
    EXPECT_NE(Eval.Phase, 1);
    EXPECT_EQ(Eval.ExtraScore, 0);
}

} // namespace
