// Piece terms: trapped bishops and knights, the seventh rank, rooks on open
// files, outposts, queen development, bad bishops and the index bounds of
// the count-indexed tables.
#include <gtest/gtest.h>

#include "tests/unit/test_eval_support.h"

namespace {

// The cheap piece terms of the position alone.
int cheap_terms(const char *fen) {
    board_setup(fen);
    Eval.PositionalScore = 0;
    eval_cheap_pieces();
    return Eval.PositionalScore;
}

struct CheapCase {
    const char *fen;
    int want;
    const char *note;
};

TEST(EvalPieces, CheapPatterns) {
    const CheapCase cases[] = {
        {"4k3/7B/6p1/8/8/8/8/4K3 w - -", 0, "h7 bishop, g6 undefended"},
        {"4k3/5p1B/6p1/8/8/8/8/4K3 w - -", -180, "h7 bishop, g6 defended by f7"},
        {"4k3/B1p2p1B/1p4p1/8/8/8/8/4K3 w - -", 55 - 180,
         "a7 and h7 both: one penalty (and the pair)"},
        {"4k3/8/8/8/8/1P4P1/b6b/4K3 w - -", -60, "black pair; b3/g3 undefended"},
        {"4k3/8/8/8/8/1P4P1/b4P1b/4K3 w - -", -60 + 180, "h2 bishop, g3 defended: once"},
        {"N2k4/p7/8/8/8/8/8/4K3 w - -", -150, "a8 knight, c7 held by the d8 king"},
        {"N6k/p7/8/8/8/8/8/4K3 w - -", 0, "a8 knight, c7 free"},
        {"4k3/8/8/8/8/8/6P1/4K2n w - -", 0, "h1 knight without the h2 pawn"},
        {"4k3/8/8/8/8/8/6PP/4K2n w - -", 150, "h1 knight, f2 held by white only"},
        {"k7/R7/8/8/8/8/8/4K3 w - -", 25, "rook on the seventh"},
        {"k7/RRRRQQQ1/8/8/8/8/8/4K3 w - -", 300, "seven on the seventh: the last entry"},
        {"4k3/8/8/8/8/8/r7/K7 w - -", -25, "black rook on the second"},
    };
    for (const CheapCase &c : cases)
        EXPECT_EQ(cheap_terms(c.fen), c.want) << c.note;
}

TEST(EvalPieces, TrappedKnightPatterns) {
    board_setup("4k3/1pp5/p7/8/8/8/8/4K3 w - -");
    EXPECT_EQ(knight_trapped_white(8), 1);  // a7 with b7 and a6
    EXPECT_EQ(knight_trapped_white(16), 0); // not a corner square
    board_setup("4k3/6p1/7p/8/8/8/8/4K3 w - -");
    EXPECT_EQ(knight_trapped_white(15), 1); // h7 with g7 and h6
    board_setup("4k3/8/8/8/8/P7/1P6/4K3 w - -");
    EXPECT_EQ(knight_trapped_black(48), 1); // a2 with b2 and a3
}

struct FullCase {
    const char *fen;
    int want;
    const char *note;
};

TEST(EvalPieces, FullTermsOfWhitePieces) {
    // Black has no pieces, so Eval.PieceScore holds white's terms alone.
    const FullCase cases[] = {
        // d2 rook: open 15, doubled 10, table 0; d1 rook: open 15, table 3.
        {"4k3/8/8/8/8/8/3R4/3RK3 w - -", 15 + 10 + 15 + 3, "two rooks on an open file"},
        // d5 outpost defended by c4 and e4: 8 + 4 + 16, table 8.
        {"4k3/8/8/3N4/2P1P3/8/8/4K3 w - -", 8 + 4 + 16 + 8, "knight outpost"},
        // c1 bishop, the only piece, five own pawns on dark squares: no
        // safe square -10, bad bishop -70, table -5.
        {"4k3/8/8/8/8/P3P1P1/1P1P4/2B1K3 w - -", -10 - 70 - 5, "bad bishop"},
        // A rook behind its passed pawn: +10, no file points.
        {"4k3/8/8/8/P7/8/8/R3K3 w - -", 10 - 2, "rook behind a passer"},
    };
    for (const FullCase &c : cases) {
        eval_fen(c.fen);
        EXPECT_EQ(Eval.PieceScore, c.want) << c.note;
    }
}

TEST(EvalPieces, QueenOutBeforeTheMinorPieces) {
    eval_fen("4k3/8/8/8/8/8/8/1N1QK1N1 w - -");
    int home = Eval.PieceScore;
    eval_fen("4k3/8/8/8/8/8/4Q3/1N2K1N1 w - -");
    EXPECT_EQ(Eval.PieceScore - home, -10 + QueenSquare[sq("e2")] - QueenSquare[sq("d1")]);
}

TEST(EvalPieces, BlackKnightReadsTheTableUnmirrored) {
    // On b6 a black knight reads 3 (the table's b6), where a white knight on
    // b3 reads 1: the knight terms differ by the table alone.
    eval_fen("4k3/8/1n6/8/8/8/8/4K3 w - -");
    int black_b6 = Eval.PieceScore;
    eval_fen("4k3/8/8/8/8/1N6/8/4K3 b - -");
    int white_b3 = Eval.PieceScore;
    EXPECT_EQ(black_b6, -KnightSquare[sq("b6")] - OutpostValue[Mirror(sq("b6"))]);
    EXPECT_EQ(white_b3, KnightSquare[sq("b3")] + OutpostValue[sq("b3")]);
    EXPECT_EQ(KnightSquare[sq("b6")] - KnightSquare[sq("b3")], 2);
}

TEST(EvalPieces, ManyAttackersReadTheLastAttackScaleEntry) {
    // Eleven queens around the black king: more than 36 attack points.
    eval_fen("kQQQ4/QQQQ4/QQQQ4/8/8/8/8/4K3 w - -");
    EXPECT_GT(Eval.AttackPoints[White], 36);
    EXPECT_EQ(Eval.KingSafetyScore,
              (ShelterScale[Eval.ShelterScore[Black]] * AttackScale[36] -
               ShelterScale[Eval.ShelterScore[White]] * AttackScale[Eval.AttackPoints[Black]]) >>
                  5);
}

TEST(EvalPieces, SquareControl) {
    board_setup("4k3/8/8/8/8/8/8/R3K3 w - -");
    EXPECT_EQ(square_attacked(sq("a8"), White), 1);
    EXPECT_EQ(square_attacked(sq("b8"), White), 0);
    EXPECT_EQ(square_attacked(sq("d7"), Black), 1);
    EXPECT_EQ(popcount(attackers_of(sq("d1"), White)), 2); // rook and king
}

} // namespace
