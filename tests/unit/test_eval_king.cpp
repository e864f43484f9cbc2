// King shelter and king safety: the shelter scorers, the castled state,
// the halving without an enemy queen, the danger flags and the styles.
#include <gtest/gtest.h>

#include "tests/unit/test_eval_support.h"

namespace {

// Sets fen up with extra castling-word bits (the castled marks).
void setup_marked(const char *fen, uint16_t marks) {
    board_setup(fen);
    CastleFlags |= marks;
    setup_position(0);
}

struct ShelterCase {
    const char *fen;
    uint16_t marks;
    int (*scorer)();
    int want;
    const char *note;
};

TEST(EvalKing, ShelterScores) {
    const ShelterCase cases[] = {
        // Uncastled, no rights: 6, and d, e, f without any pawn: 2 + 4 + 2.
        {"4k3/8/8/8/8/8/8/4K3 w - -", 0, white_king_shelter, 6 + 2 + 4 + 2, "bare king"},
        // Rights kept: the better of 6 and the castle sides (0 here).
        {"r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq -", 0, white_king_shelter, 0, "rights"},
        // A king on the h-file also looks at the a-file.
        {"4k3/8/8/8/8/8/P7/7K w - -", 0, white_king_shelter, 6 + 2 + 4 + 1, "wrapping files"},
        // Fianchetto: f2 0, h3 1, g3 1, halved by the g2 bishop: 1.
        {"4k3/8/8/8/8/6PP/5PB1/6K1 w - -", WhiteCastledShort, white_kingside_shelter, 1,
         "g2 bishop"},
        {"4k3/8/8/8/8/6PP/5P2/6K1 w - -", WhiteCastledShort, white_kingside_shelter, 2,
         "no bishop"},
        // Without an h-pawn or rook white halves f + h + g (0 + 4 + 1):
        // 2; black adds its h-terms after halving f + g: 0 + 4 = 4.
        {"4k3/8/8/8/8/6P1/5PB1/6K1 w - -", WhiteCastledShort, white_kingside_shelter, 2, "h after"},
        {"6k1/5pb1/6p1/8/8/8/8/4K3 w - -", BlackCastledShort, black_kingside_shelter, 4,
         "h before"},
        // g-pawn gone: 2 + 3 without rook; +3 more only with a black queen
        // and a black pawn on f3/h3 (or the light-bishop condition).
        {"4k3/8/8/8/8/5p2/5P1P/6K1 w - -", WhiteCastledShort, white_kingside_shelter, 0 + 0 + 5,
         "no queen"},
        {"3qk3/8/8/8/8/5p2/5P1P/6K1 w - -", WhiteCastledShort, white_kingside_shelter,
         0 + 0 + 5 + 3, "queen and f3"},
        // Queen side: an open c-file costs white 5, black 4.
        {"4k3/8/8/8/8/8/PP6/1K6 w - -", WhiteCastledLong, white_queenside_shelter, 0 + 0 + 5,
         "c-file"},
        {"1k6/pp6/8/8/8/8/8/4K3 w - -", BlackCastledLong, black_queenside_shelter, 0 + 0 + 4,
         "c-file"},
        // Opposite castling: black may still castle short: + 2 per a-, b-
        // or c-file without a black pawn.
        {"4k2r/8/8/8/8/8/PPP5/1K6 w k -", WhiteCastledLong, white_queenside_shelter, 6, "rights"},
    };
    for (const ShelterCase &c : cases) {
        setup_marked(c.fen, c.marks);
        EXPECT_EQ(c.scorer(), c.want) << c.note << ": " << c.fen;
    }
}

TEST(EvalKing, CastledStateFromTheMarks) {
    CastleFlags = 0;
    EXPECT_EQ(castled_state(White), 0);
    CastleFlags = WhiteCastledLong | BlackCastledShort;
    EXPECT_EQ(castled_state(White), 2);
    EXPECT_EQ(castled_state(Black), 1);
    // Both marks (only a set-up can write them): short.
    CastleFlags = WhiteCastledShort | WhiteCastledLong | BlackCastledShort | BlackCastledLong;
    EXPECT_EQ(castled_state(White), 1);
    EXPECT_EQ(castled_state(Black), 1);
    setup_marked("r4rk1/ppp2ppp/8/8/8/8/PPP2PPP/R4RK1 w - -",
                 WhiteCastledShort | WhiteCastledLong | BlackCastledShort | BlackCastledLong);
    eval_now(White, 0); // reads CastleBonus and the scorer table in bounds
    EXPECT_EQ(Eval.ShelterScore[White], Eval.ShelterScore[Black]);
}

TEST(EvalKing, ShelterHalvedWithoutEnemyQueen) {
    // The bare white king scores 14; without a black queen the stage keeps 7.
    eval_fen("4k3/8/8/8/8/8/8/4K3 w - -");
    EXPECT_EQ(Eval.ShelterScore[White], 7);
    eval_fen("3qk3/8/8/8/8/8/8/4K3 w - -");
    EXPECT_EQ(Eval.ShelterScore[White], 14);
}

TEST(EvalKing, PerfectShelterAgainstLittleMaterialCostsEight) {
    // White castled short (inferred by the set-up: king g1, no h1 rook)
    // behind f2 g2 h2: shelter 0 against no enemy material turns the bonus
    // 14 into 6. Black, uncastled without rights: 6 + 2 (d) + 4 (e), halved
    // without a white queen: 6. King squares: (0 - 128 x 1) / 128 = -1.
    board_setup("4k3/8/8/8/8/8/5PPP/6K1 w - -");
    ASSERT_EQ(castled_state(White), 1);
    RootSide = White;
    eval_material();
    Eval.ExtraScore = 0;
    eval_king_stage();
    EXPECT_EQ(Eval.ShelterScore[White], 0);
    EXPECT_EQ(Eval.ShelterScore[Black], 6);
    EXPECT_EQ(Eval.PositionalScore, 14 - 8 - 1);
}

TEST(EvalKing, DangerFlagsFollowTheStyle) {
    // Bare white king against queen and rooks: in danger; black is safe.
    const char *fen = "rq2k2r/pppppppp/8/8/8/8/8/QQ4K1 w kq -";
    eval_fen(fen, White, 0);
    EXPECT_EQ(Eval.KingDangerFlags, 0); // normal style: the blocks never run
    eval_fen(fen, White, 1);
    EXPECT_EQ(Eval.KingDangerFlags, 1);
    eval_fen(fen, White, 2);
    EXPECT_EQ(Eval.KingDangerFlags, 0);
    eval_fen(fen, White, 3);
    EXPECT_EQ(Eval.KingDangerFlags, 1);
}

TEST(EvalKing, StartPositionKingTermsCancel) {
    eval_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", White, 3);
    EXPECT_EQ(Eval.ShelterScore[White], Eval.ShelterScore[Black]);
    EXPECT_EQ(Eval.PositionalScore, 0);
    EXPECT_EQ(Eval.KingSafetyScore, 0);
}

} // namespace
