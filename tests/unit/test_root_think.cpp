// The think and ponder steps of the main loop, on positions where no input
// is needed: the turn tests, the played move, resigning, and a ponder search
// that ends by itself and takes its predicted move back.
#include <gtest/gtest.h>

#include <string>

#include "interface/interface.h"
#include "search/search.h"
#include "tests/unit/support.h"

namespace {

class Steps : public testing::Test {
  protected:
    void SetUp() override {
        saved_control_ = CONTROL_IN;
        UciMode = 0;
        CoordMode = 0;
        PostThinking = 0;
        PonderOn = 0;
        ForceMode = 0;
        time_left = 0;
        mv_ctrl = 0;
        TimeIncrement = 0;
        LastMoveFromBook = 0;
        MaxSearchDepth = 3 * 64;
        ResignMargin = -900;
    }
    void TearDown() override {
        reset_input(); // a poll may have queued the end of the tests' input
        CONTROL_IN = saved_control_;
        ForceMode = 1;
        PonderOn = 0;
        time_left = 0;
        MaxSearchDepth = 2240;
    }
    void position(const char *fen, int engine_side) {
        set_fen(fen);
        clear_search_tables(ClearEmptyAndMarkOld);
        check_game_end(0);
        EngineSide = engine_side;
        ForceMode = 0;
    }
    int32_t saved_control_ = 0;
};

TEST_F(Steps, ThinkStepWaitsInForceModeAndOnTheOpponentsTurn) {
    position("k7/8/8/8/8/8/r7/6rK w - - 0 1", Black);
    MoveWord best = 0;
    EXPECT_EQ(think_step(&best), 1) << "not the engine's turn: the ponder step comes next";
    ForceMode = 1;
    EXPECT_EQ(think_step(&best), 0);
    EXPECT_EQ(best, 0u);
}

TEST_F(Steps, ThinkStepPlaysItsMove) {
    position("k7/8/8/8/8/8/r7/6rK w - - 0 1", White);
    MoveWord best = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(think_step(&best), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "move h1g1 \n");
    EXPECT_EQ(Ply, 1);
    EXPECT_EQ(SideToMove, Black);
    EXPECT_EQ(LastMovePly, 1);
}

TEST_F(Steps, ThinkStepAtAFullGameRecordPlaysNothing) {
    position("k7/8/8/8/8/8/r7/6rK w - - 0 1", White);
    Ply = MaxGamePly;
    MoveWord best = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(think_step(&best), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Game too long: the game record holds 2048 plies; move not played.\n");
    EXPECT_EQ(ForceMode, 1) << "the engine waits instead of searching again";
    EXPECT_EQ(Ply, MaxGamePly);
    Ply = 0;
}

TEST_F(Steps, ThinkStepResignsAndWaits) {
    position("6k1/2r5/3q4/8/8/8/8/7K w - - 0 1", White);
    time_left = 20000;
    mv_ctrl = 40;
    MoveWord best = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(think_step(&best), 0);
    std::string out = testing::internal::GetCapturedStdout();
    // The budget is short, so the search may poll; standard input of the
    // tests is not interactive, so nothing but the clock can stop it.
    EXPECT_NE(out.find("resign\n"), std::string::npos) << out;
    EXPECT_EQ(ForceMode, 1);
    EXPECT_EQ(Ply, 0) << "no move is played";
}

TEST_F(Steps, PonderStepTakesItsPredictionBackWhenTheSearchEnds) {
    position("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", White);
    MoveWord best = 0;
    // The engine plays its move (searching to MaxSearchDepth, no clock).
    CONTROL_IN = 1 << 30;
    testing::internal::CaptureStdout();
    ASSERT_EQ(think_step(&best), 1);
    testing::internal::GetCapturedStdout();
    uint64_t key = HashGlob;
    int ply = Ply;
    // Pondering off: nothing happens.
    ponder_step(&best);
    EXPECT_EQ(HashGlob, key);
    // Pondering on: the predicted move from the table is shown and searched;
    // without a ponder hit it is taken back.
    PonderOn = 1;
    testing::internal::CaptureStdout();
    ponder_step(&best);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.substr(0, 11), "Pondering: ") << out;
    EXPECT_EQ(CONTROL_IN, 50000);
    EXPECT_EQ(HashGlob, key);
    EXPECT_EQ(Ply, ply);
    EXPECT_EQ(PonderMove, 0u) << "no predicted move outside the ponder step";
    EXPECT_GT(MoveListEnd[0] - MoveStack, 0) << "the opponent's root list is rebuilt";
}

} // namespace
