// The evaluation driver: the evaluation cache and the pawn hash answer as a
// fresh evaluation does, the lazy exits return their exact values, the
// cannot-win caps, the side-to-move term and the rounding.
#include <gtest/gtest.h>

#include <vector>

#include "interface/interface.h"
#include "tests/unit/test_eval_support.h"

namespace {

const char *const Positions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - -",
    "r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R2QK2R b KQ -",
    "8/5pk1/6p1/1P6/8/5K2/P7/8 w - -",
    "2k5/8/8/1pP5/8/8/6K1/8 w - b6",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 b - -",
    "6k1/pp3ppp/4p3/3pP3/1b1P4/2N5/PP3PPP/6K1 w - -",
    "3r2k1/1p3ppp/p1p5/2Pp4/1P1P4/P3P3/5PPP/3R2K1 b - -",
};

TEST(EvalDriver, CacheAndPawnHashAnswerAsAFreshEvaluation) {
    for (const char *fen : Positions) {
        for (int root : {White, Black}) {
            for (int style : {0, 3}) {
                // 1. Fresh, on cleared tables: a full-path result.
                int fresh = eval_fen(fen, root, style);
                EXPECT_EQ(fresh % 3, 0) << fen;
                uint64_t weak_b = Eval.WeakPawns[White], weak_n = Eval.WeakPawns[Black];
                int structure = Eval.Pawns.Score;
                // 2. Again: from the evaluation cache.
                uint32_t cached = CachedEvals, hits = PawnHashHits;
                EXPECT_EQ(evaluate(-WideWindow, WideWindow), fresh) << fen;
                EXPECT_EQ(CachedEvals, cached + 1) << fen;
                // 3. Cache cleared: from the pawn hash. The weak sets are
                // rebuilt from the weak files there; when they come out as
                // the full evaluation found them, so does the score.
                clear_eval_cache();
                int from_hash = evaluate(-WideWindow, WideWindow);
                EXPECT_EQ(PawnHashHits, hits + 2) << fen;
                EXPECT_EQ(Eval.Pawns.Score, structure) << fen;
                if (Eval.WeakPawns[White] == weak_b && Eval.WeakPawns[Black] == weak_n) {
                    EXPECT_EQ(from_hash, fresh) << fen;
                }
            }
        }
    }
}

// On a hit the weak set is rebuilt as the pawns of the weak files that no
// own pawn defends; the full evaluation may have found d2 sound (it can
// step to d3, which e2 guards) while d5 on the same file is weak.
TEST(EvalDriver, PawnHashHitRebuildsTheWeakSetFromTheWeakFiles) {
    eval_fen("4k3/8/8/3P4/8/8/3PP3/4K3 w - -");
    EXPECT_EQ(Eval.WeakPawns[White], squares("d5"));
    EXPECT_EQ(Eval.Pawns.WeakFilesB, 1 << 3);
    clear_eval_cache();
    evaluate(-WideWindow, WideWindow);
    EXPECT_EQ(Eval.WeakPawns[White], squares("d2 d5"));
}

// A pawn-hash hit keeps the score stored under the root side of its
// computation: weak pawns on open files weigh more for the root side.
TEST(EvalDriver, PawnHashHitKeepsTheRootSideOfItsEntry) {
    // Three isolated white passers (a2 and e2 outside), no black pawns.
    const char *fen = "4k3/8/8/8/8/8/P1P1P3/4K3 w - -";
    eval_fen(fen, White);
    EXPECT_EQ(Eval.Pawns.Score, -1 - 18 - 10 - 30 + 15 - 40);
    EXPECT_EQ(Eval.Pawns.OutsidePassers, 2);
    clear_eval_cache();
    RootSide = Black;
    evaluate(-WideWindow, WideWindow);
    EXPECT_EQ(Eval.Pawns.Score, -84); // the stored entry answers
    eval_fen(fen, Black);
    EXPECT_EQ(Eval.Pawns.Score, -1 - 18 - 10 - 30 + 15 - 15);
}

// The cache survives a change of root side: the stored value answers.
TEST(EvalDriver, CacheEntryAnswersWhateverTheRootSide) {
    const char *fen = "4k3/8/8/8/8/8/P1P1P3/4K3 w - -";
    int white_root = eval_fen(fen, White);
    RootSide = Black;
    EXPECT_EQ(evaluate(-WideWindow, WideWindow), white_root);
    EXPECT_NE(eval_fen(fen, Black), white_root);
}

// Four queens against queen and two rooks: far outside any narrow window.
const char *const Lopsided = "rq2k2r/8/8/8/8/8/8/QQQQ2K1 w - -";

// The static score S before the lazy exits, from a fresh wide evaluation.
int lazy_estimate(const char *fen) {
    eval_fen(fen, White, 0);
    return Eval.MaterialScore + Eval.PawnScore + Eval.PositionalScore;
}

TEST(EvalDriver, FirstLazyExitsReturnTheirValues) {
    int s = lazy_estimate(Lopsided);
    ASSERT_GT(s, 1000);
    // Fail high, white to move: V - H.
    board_setup(Lopsided);
    MaxPosB = 137;
    MaxPosN = 100;
    uint32_t lazy = LazyEvaluations;
    StyleMask = 0;
    clear_eval_cache();
    EXPECT_EQ(evaluate(-50, 50), s - 137);
    EXPECT_EQ(LazyEvaluations, lazy + 1);
    // Fail low, black to move: V itself, margin unchanged.
    board_setup("rq2k2r/8/8/8/8/8/8/QQQQ2K1 b - -");
    MaxPosB = 100;
    MaxPosN = 100;
    clear_eval_cache();
    int v = evaluate(-50, 50);
    EXPECT_EQ(v, -(Eval.MaterialScore + Eval.PawnScore + Eval.PositionalScore));
    EXPECT_EQ(LazyEvaluations, lazy + 2);
}

TEST(EvalDriver, SecondLazyExitIsFailHard) {
    // The white king, bare on g1 against queen and rooks, is in danger; the
    // solid style for white weighs it, so the first exit does not fire and
    // the second returns beta exactly.
    board_setup(Lopsided);
    MaxPosB = MaxPosN = 100;
    RootSide = White;
    StyleMask = 1;
    select_pawn_table();
    clear_eval_cache();
    EXPECT_EQ(evaluate(-50, 50), 50);
    EXPECT_EQ(Eval.KingDangerFlags, 1);
    board_setup("rq2k2r/8/8/8/8/8/8/QQQQ2K1 b - -");
    StyleMask = 1;
    clear_eval_cache();
    EXPECT_EQ(evaluate(-50, 50), -50); // black to move fails low: alpha
}

TEST(EvalDriver, StyleMasksFollowThePlayingStyle) {
    int32_t saved = PlayStyle;
    const int want[4][2] = {{2, 1}, {0, 0}, {3, 3}, {0, 0}}; // [style][root black, white]
    for (int style = 0; style < 4; style++) {
        PlayStyle = style;
        EXPECT_EQ(style_mask_for(Black), want[style][0]);
        EXPECT_EQ(style_mask_for(White), want[style][1]);
    }
    PlayStyle = saved;
}

TEST(EvalDriver, PhaseAndMaterialImbalance) {
    struct Case {
        const char *fen;
        int phase, material;
    };
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 1, 0},
        // Two minor pieces against a rook: the side with more pieces gets 100.
        {"r3k3/pppppppp/8/8/8/8/PPPPPPPP/1NB1K3 w - -", 3, 600 - 480 + 100},
        // A piece against three pawns.
        {"4k3/8/8/8/8/8/5PPP/2n1K3 w - -", 3, 300 - 300 - 100},
    };
    for (const Case &c : cases) {
        eval_fen(c.fen);
        EXPECT_EQ(Eval.Phase, c.phase) << c.fen;
        EXPECT_EQ(Eval.MaterialScore, c.material) << c.fen;
    }
}

TEST(EvalDriver, CannotWinCapWithPositionalEdgeReturnsHundredthOfMaterial) {
    // Two knights cannot mate: both caps are 0 and material 600 > 0. With
    // the positional part also for white (central king against a cornered
    // one) the result is 600 / 100, signed for the side to move.
    EXPECT_EQ(eval_fen("7k/8/8/8/4K3/8/8/2N2N2 w - -"), 6);
    EXPECT_EQ(Eval.WinCap[White], 0);
    EXPECT_GT(Eval.PawnScore + Eval.PositionalScore, 0);
    EXPECT_EQ(eval_fen("7k/8/8/8/4K3/8/8/2N2N2 b - -"), -6);
    // With the positional part at 0 the halved part (0) goes on through the
    // full terms instead: the knights' square values, then the side term.
    int v = eval_fen("4k3/8/8/8/8/8/8/2N1KN2 w - -");
    EXPECT_EQ(Eval.PawnScore + Eval.PositionalScore, 0);
    EXPECT_EQ(v % 3, 0);
}

TEST(EvalDriver, SideToMoveGetsFourThenTruncatesToThree) {
    // The start position: everything cancels; the side to move gets 4,
    // truncated to 3 -- for black to move as well.
    EXPECT_EQ(eval_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -"), 3);
    EXPECT_EQ(eval_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq -"), 3);
    EXPECT_EQ(EvalCacheTable[static_cast<uint32_t>(HashGlob) & (ECacheSize - 1)].Score, 4);
}

} // namespace
