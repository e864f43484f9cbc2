// UCI handlers driven through their input line: the table decision of
// "position" and the clocks and limits that "go" reads.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "board/board.h"
#include "interface/interface.h"
#include "search/search.h"
#include "tests/unit/support.h"

namespace {

// Runs a handler on the rest of a command line, as the dispatcher would
// after reading the command word.
void run_line(int (*handler)(int), const char *rest) {
    snprintf(InputLine, sizeof InputLine, "x %s", rest);
    LineCursor = InputLine + 1;
    handler(2);
}

// 1 when the table still holds the entry stored for the position of key.
int table_has_entry() {
    MoveWord move = 0;
    int score = 0, depth = 0, bound = 0, threat = 0;
    return tt_probe(&move, &score, &depth, &bound, &threat);
}

class UciPosition : public ::testing::Test {
  protected:
    void TearDown() override {
        write_start_position();
        setup_position(1);
    }

    // Stores an entry for the position now on the board.
    static void mark_position() { tt_store(0, 17, 5 * 64, 3, 0, 0); }
};

// The interface resends the game with one or two new moves: the search
// tables survive; a new game or a changed early move clears them.
TEST_F(UciPosition, ContinuationKeepsTheTables) {
    struct Case {
        const char *First, *Second;
        int Kept;
    };
    static const Case Cases[] = {
        {"startpos moves e2e4", "startpos moves e2e4 e7e5", 1},
        {"startpos moves e2e4 e7e5", "startpos moves e2e4 e7e5 g1f3 b8c6", 1},
        {"startpos moves e2e4", "startpos", 0},
        {"startpos moves e2e4 e7e5 g1f3", "startpos moves d2d4 e7e5 g1f3 b8c6", 0},
        {"startpos moves e2e4 e7e5", "startpos moves e2e4 e7e5 g1f3 b8c6 f1c4", 0},
    };
    for (const Case &c : Cases) {
        run_line(uci_position, c.First);
        // An entry for the start position, which every later game passes.
        HashGlob = PlyHistory[0].Key;
        mark_position();
        run_line(uci_position, c.Second);
        uint64_t now = HashGlob;
        HashGlob = PlyHistory[0].Key;
        EXPECT_EQ(table_has_entry(), c.Kept) << c.First << " -> " << c.Second;
        HashGlob = now;
    }
}

// A FEN with all six fields, then a move list with a word that is no move.
TEST_F(UciPosition, FenWithMovesSkipsBadWords) {
    run_line(uci_position, "fen 6k1/5ppp/8/8/8/8/5PPP/R5K1 b - - 0 1 moves g8f8 xx a1a8");
    EXPECT_EQ(Ply, 2);
    EXPECT_EQ(Board[0], WRook) << "a1a8 was played after the bad word";
    EXPECT_EQ(SideToMove, Black);
    EXPECT_EQ(ForceMode, 1);
}

// "go": the clocks of the side to move, increments, moves to go and depth,
// in centiseconds and 1/64 ply.
TEST(UciGo, ReadsClocksAndLimits) {
    write_start_position();
    setup_position(1);
    check_game_end(1);
    run_line(uci_go, "depth 1 wtime 60000 btime 50000 winc 1000 binc 2000 movestogo 5");
    EXPECT_EQ(time_left, 6000);
    EXPECT_EQ(OpponentTime, 5000);
    EXPECT_EQ(TimeIncrement, 100);
    EXPECT_EQ(mv_ctrl, 5);
    EXPECT_EQ(MaxSearchDepth, 64);
    // Black to move takes btime and binc; negative clocks stay running.
    set_fen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
    run_line(uci_go, "depth 2 wtime -5 btime -100 winc 300 binc 400");
    EXPECT_EQ(time_left, 1);
    EXPECT_EQ(OpponentTime, 1);
    EXPECT_EQ(TimeIncrement, 40);
    EXPECT_EQ(mv_ctrl, 0) << "movestogo applies to its own go only";
    EXPECT_EQ(MaxSearchDepth, 128);
    // A depth beyond the per-ply arrays is cut.
    run_line(uci_go, "depth 100000 movetime 50");
    EXPECT_LE(MaxSearchDepth, 100 * 64);
    write_start_position();
    setup_position(1);
}

// Standard input replaced by an empty pipe, so that a search's polls find
// no input (the test's own input may be closed, which reads as "quit").
class UciSearch : public testing::Test {
  protected:
    PipedInput input;

    void TearDown() override {
        time_left = 0;
        write_start_position();
        setup_position(1);
    }
};

// "movetime" is the time to search: the search stops when it has run out,
// its budget never grown. (Without a clock only the time can stop it here,
// and the extension rule of a budget from the clock would allow growth.)
TEST_F(UciSearch, MovetimeStopsAtItsBudget) {
    set_fen("r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R w KQ - 0 8");
    time_left = 0;
    testing::internal::CaptureStdout();
    run_line(uci_go, "movetime 50");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(SearchAbort, 1) << "stopped by its time";
    EXPECT_EQ(AllocatedTime, 5u);
    EXPECT_EQ(TimeExtensions, 0);
    EXPECT_EQ(FixedBudget, 0) << "the next search's budget may grow again";
    EXPECT_NE(out.find("bestmove "), std::string::npos) << out;
}

} // namespace
