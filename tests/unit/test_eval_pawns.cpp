// The pawn stage: known structure scores, the weak-pawn rules, doubled and
// passed pawns, outside and candidate passers, the passed-pawn terms and
// the pawn race.
#include <gtest/gtest.h>

#include "tests/unit/test_eval_support.h"

namespace {

struct StructureCase {
    const char *fen;
    int score;   // stored white-view structure score, white the root side
    int outside; // OutsidePassers
    const char *note;
};

TEST(EvalPawns, KnownStructureScores) {
    const StructureCase cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 0, 0,
         "every rank-2 pawn supported; the tables cancel"},
        // d4, e4 (endgame table 11 + 11), side by side 2 + 2, both sound
        // (each guards the other's front square), passed 5 + 5, full centre 12.
        {"4k3/8/8/8/3PP3/8/8/4K3 w - -", 22 + 4 + 10 + 12, 0, "full centre needs d4 and e4"},
        // e4 alone: 11, weak -6, isolated -5, passed 5, weak on an open file -5.
        {"4k3/8/8/8/4P3/8/8/4K3 w - -", 0, 1, "lone e-pawn"},
        // Tripled a-pawns: tables 6+3+0, three weak -18, the two rear ones
        // doubled -8, passed 15, three weak on open files -40, three
        // isolated -30; one outside passer for the file.
        {"4k3/8/8/8/P7/P7/P7/4K3 w - -", 9 - 18 - 8 + 15 - 40 - 30, 1, "tripled pawns"},
        // Three isolated passers: a2 and e2 are outside passers.
        {"4k3/8/8/8/8/8/P1P1P3/4K3 w - -", -1 - 18 - 10 - 30 + 15 - 40, 2, "isolated passers"},
    };
    for (const StructureCase &c : cases) {
        eval_fen(c.fen, White);
        EXPECT_EQ(Eval.Pawns.Score, c.score) << c.note;
        EXPECT_EQ(Eval.Pawns.OutsidePassers, c.outside) << c.note;
    }
}

TEST(EvalPawns, IsolatedPawnUnderFireLosesFiveMore) {
    // e3 is isolated, nothing behind it, and f5 attacks e4: 6 - 6 - 5 - 5
    // and -5 for the one weak pawn on a file without black pawns.
    eval_fen("4k3/8/8/5p2/8/4P3/8/4K3 w - -", White);
    EXPECT_EQ(pawn_side_score(White), 6 - 6 - 5 - 5 - 5);
    EXPECT_EQ(Eval.WeakPawns[White], squares("e3"));
    // The same pawn with f5 gone: nothing attacks e4, no -5.
    eval_fen("4k3/8/8/8/8/4P3/8/4K3 w - -", White);
    EXPECT_EQ(pawn_side_score(White), 6 - 6 - 5 + 5 - 5);
}

TEST(EvalPawns, SupportNeedsTheDiagonalSquareBehindHeld) {
    // d4 with c2 two ranks behind: c3 (diagonally behind d4) is held by no
    // white pawn, so d4 stays weak; with d2 guarding c3 it is sound.
    eval_fen("4k3/8/8/8/3P4/8/2P5/4K3 w - -");
    EXPECT_TRUE(Eval.WeakPawns[White] & squares("d4"));
    eval_fen("4k3/8/8/8/3P4/8/2PP4/4K3 w - -");
    EXPECT_FALSE(Eval.WeakPawns[White] & squares("d4"));
}

TEST(EvalPawns, RankTwoPawnMayAdvanceTwoSquares) {
    // b2 alone on its wing: b3 is held by nobody, but b4 is guarded by the
    // a3 pawn -- the double step makes b2 sound.
    eval_fen("4k3/8/8/8/8/P7/1P6/4K3 w - -");
    EXPECT_FALSE(Eval.WeakPawns[White] & squares("b2"));
}

TEST(EvalPawns, OnlyTheMostAdvancedPawnOfAPassedFileCounts) {
    eval_fen("4k3/8/8/P7/P7/8/8/4K3 w - -");
    EXPECT_EQ(Eval.Pawns.PassedFilesB, 1);
    EXPECT_EQ(Eval.PassedPawns[White], squares("a5"));
}

TEST(EvalPawns, CandidatesCountInTheEndgameOnly) {
    // c5 against b7 alone: a candidate (10), five times against no pieces.
    eval_fen("4k3/1p6/8/2P5/8/8/8/4K3 w - -");
    EXPECT_EQ(Eval.Pawns.CandidateBonus, 10);
    int endgame_pawns = Eval.PawnScore;
    eval_candidates(); // a second application adds the same 50 again
    EXPECT_EQ(Eval.PawnScore - endgame_pawns, 50);
    // Enough material for the middle game: the bonus is stored but unused.
    eval_fen("r3k2r/1p1q1ppp/8/2P5/8/8/5PPP/R2QK2R w - -");
    ASSERT_NE(Eval.Phase, 3);
    EXPECT_EQ(Eval.Pawns.CandidateBonus, 10);
}

TEST(EvalPawns, CandidateBonusSaturates) {
    // Fifteen white candidates (a position only a set-up can reach): the
    // stored int8 bonus stops at 127 instead of wrapping.
    eval_fen("4k3/p2p2p1/1PP1PP1P/1PP1PP1P/1PP1PP1P/8/8/4K3 w - -");
    EXPECT_EQ(Eval.Pawns.CandidateBonus, 127);
}

TEST(EvalPawns, UnstoppablePawnWinsTheRace) {
    // a5 queens in three moves; the h8 king needs seven to reach a8.
    eval_fen("7k/8/8/P7/8/8/8/K7 w - -");
    EXPECT_EQ(Eval.ExtraScore, 800);
    eval_fen("7k/8/8/P7/8/8/8/K7 b - -");
    EXPECT_EQ(Eval.ExtraScore, 800);
    // The king is in the square: no race term.
    eval_fen("8/8/1k6/P7/8/8/8/K7 w - -");
    EXPECT_EQ(Eval.ExtraScore, 0);
    // Mirror for black.
    eval_fen("k7/8/8/8/p7/8/8/7K b - -");
    EXPECT_EQ(Eval.ExtraScore, -800);
}

TEST(EvalPawns, PassedPawnTermsScaleWithMaterialAndKing) {
    // e6 passed, free, rank index 5: 75 x 11 / 10; weak (nothing guards
    // e7), so no sound-passer term; the white king beside it on rank index
    // 5: 20; an outside passer against no pieces: 110.
    eval_fen("k7/8/4PK2/8/8/8/8/8 w - -");
    EXPECT_EQ(Eval.PawnScore - Eval.Pawns.Score, 75 * 11 / 10 + 20 + 110);
    // Defended by d5 it is sound (+30) and no longer an outside passer;
    // d5 is passed and free (55 x 11 / 10) but weak itself.
    eval_fen("k7/8/4PK2/3P4/8/8/8/8 w - -");
    EXPECT_EQ(Eval.PawnScore - Eval.Pawns.Score, 82 + 30 + 20 + 55 * 11 / 10);
}

TEST(EvalPawns, TwoPawnsAbreastOnTheSeventhAgainstOnePiece) {
    // b7 and c7 passed against a lone rook: +600, plus the king-file terms
    // (b and c to the h8 king: 6 and 5 files).
    eval_fen("r6k/1PP5/8/8/8/8/8/K7 w - -");
    EXPECT_EQ(Eval.ExtraScore, 600 + PasserKingFiles[6] + PasserKingFiles[5]);
    // Black's mirror: f2 and g2 against a lone rook, the a1 king 5 and 6
    // files away.
    eval_fen("k7/8/8/8/8/8/5pp1/K6R b - -");
    EXPECT_EQ(Eval.ExtraScore, -(600 + PasserKingFiles[5] + PasserKingFiles[6]));
}

TEST(EvalPawns, BlackRaceVisitsItsPassersInTheMirrorOfWhitesOrder) {
    // White visits its passers from rank 8 down and from a to h within a
    // rank; black's mirror goes from rank 1 up, again from a to h. The
    // order decides which pawn of a rank is tested for a neighbour (+600)
    // and which of two neighbours still counts as not yet visited
    // (connected passers), so each position must score the negation of
    // its colour flip.
    const char *const fens[] = {
        "1K6/8/8/8/3Bp3/8/1p2pp2/4k3 b - -",      // b2 first: no +600
        "8/8/8/4KP2/6P1/5P2/p2pp1NP/3k4 w - -",   // a2 first: no +600
        "5K2/7P/2q5/8/4N1p1/P7/pp2pP1p/k7 w - -", // a2 first: b2 beside it
        "8/p1k2PK1/5p2/8/2p1q3/3pp3/8/8 w - -",   // d3-e3 connected, c4 not
        "4b3/4p3/1p1PK3/5P2/8/P1p5/3pp1k1/8 b - -", "2K5/7P/4P3/1p6/2pp1Pp1/2k5/6P1/8 w - -",
    };
    for (const char *fen : fens) {
        board_setup(fen);
        EvalPosition p = capture_position();
        eval_now(p.side, 0);
        int extra = Eval.ExtraScore;
        restore_position(flip_position(p));
        eval_now(1 - p.side, 0);
        EXPECT_EQ(Eval.ExtraScore, -extra) << fen;
    }
    // b2, e2 and f2 against the lone bishop: only the passer-file terms
    // against the b8 king (0, 10, 15), since b2 has no pawn beside it.
    eval_fen("1K6/8/8/8/3Bp3/8/1p2pp2/4k3 b - -");
    EXPECT_EQ(Eval.ExtraScore, -25);
}

TEST(EvalPawns, OppositeCastlingSwitchesToTheStormTables) {
    // White castled short (g1, no h1 rook), black castled long (c8, no a8
    // rook): white reads the queen-side storm table (rank 2: -19 in all),
    // black the king-side one at the mirrored squares (-34). The pawns
    // stand as at the start, where every other term cancels.
    eval_fen("2kr1b1r/pppppppp/2n2n2/8/8/2N2N2/PPPPPPPP/R1BQ1RK1 w - -");
    ASSERT_EQ(castled_state(White), 1);
    ASSERT_EQ(castled_state(Black), 2);
    ASSERT_NE(Eval.Phase, 3);
    EXPECT_EQ(Eval.Pawns.Score, -19 - (-34));
    // In the endgame the storm tables give way to the pawn table.
    eval_fen("2k5/pppppppp/8/8/8/8/PPPPPPPP/6K1 w - -");
    ASSERT_EQ(Eval.Phase, 3);
    EXPECT_EQ(Eval.Pawns.Score, 0);
}

TEST(EvalPawns, PawnTableChoiceFollowsMaterial) {
    board_setup("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    select_pawn_table();
    EXPECT_EQ(PawnTable, PawnSquareMiddle);
    EXPECT_EQ(select_pawn_table(), 0);
    board_setup("4k3/pppp4/8/8/8/8/PPP5/4K3 w - -");
    EXPECT_EQ(select_pawn_table(), 1);
    EXPECT_EQ(PawnTable, PawnSquareEnd);
}

} // namespace
