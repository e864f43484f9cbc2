// The input poll of a running search: served words, interruption, ponder
// hits, the progress line, and the ponder-move text matching.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "interface/interface.h"
#include "platform/platform.h"
#include "search/search.h"
#include "tests/unit/support.h"

namespace {

// Puts raw input into the buffer as if it had arrived during a search.
void arrive(const char *text) {
    // Resetting first keeps a line left by an earlier test from being read before the new text.
    reset_input();
    size_t n = strlen(text);
    memcpy(InputBuffer, text, n);
    InputBuffer[n] = '\0';
    // The length leaves out the terminator: "stop\n" counts as 5.
    InputLength = static_cast<int32_t>(n);
}

// Runs one poll of a search without a time limit and returns its output.
std::string poll_once() {
    // Clearing both flags here makes their values after the call the result of this one poll. Mode
    // switches such as Pondering and UciMode are left alone, so a test sets them before calling.
    // The input is reset before returning, so a test that wants to see what the poll left in
    // InputLine has to call poll_input itself.
    SearchAbort = 0;
    InputInterrupted = 0;
    AllocatedTime = NoTimeLimit;
    EasyMove = 0;
    SearchStartTime = tick_count_cs();
    testing::internal::CaptureStdout();
    poll_input(3);
    std::string out = testing::internal::GetCapturedStdout();
    reset_input();
    return out;
}

// The poll reads and writes global state, so each test starts from console mode with no ponder
// search, thinking output on and pondering off. TearDown puts back only part of this; a test that
// changes other globals, such as the clocks or XboardMode, restores them itself.
class Poll : public testing::Test {
  protected:
    void SetUp() override {
        UciMode = 0;
        Pondering = 0;
        PonderHit = 0;
        PonderMove = 0;
        PostThinking = 1;
        PonderOn = 0;
    }
    void TearDown() override {
        reset_input();
        PonderMove = 0;
        Pondering = 0;
        UciMode = 0;
    }
};

TEST_F(Poll, PingIsAnsweredAndTheSearchGoesOn) {
    arrive("ping 7\n");
    EXPECT_EQ(poll_once(), "pong 7\n");
    EXPECT_EQ(SearchAbort, 0);
}

TEST_F(Poll, PingWithoutItsNumberDoesNotWaitForAnotherLine) {
    arrive("ping\n");
    // The missing number comes out as empty text, so the blank after "pong" stays.
    EXPECT_EQ(poll_once(), "pong \n");
    EXPECT_EQ(SearchAbort, 0);
}

TEST_F(Poll, SeveralServedLinesAreAllServedInOnePoll) {
    arrive("hard\nnopost\nping 3\n");
    EXPECT_EQ(poll_once(), "pong 3\n");
    // Both switches start at the opposite value in SetUp, so these checks show that "hard" and
    // "nopost" took effect and were not just read past.
    EXPECT_EQ(PonderOn, 1);
    EXPECT_EQ(PostThinking, 0);
    EXPECT_EQ(SearchAbort, 0);
}

TEST_F(Poll, ClockUpdatesAreServedAndABareWordDoesNotWait) {
    time_left = 0;
    OpponentTime = 0;
    arrive("time 4321\notim 1234\n");
    poll_once();
    EXPECT_EQ(time_left, 4321);
    EXPECT_EQ(OpponentTime, 1234);
    // A word without its number must keep the old clock: 4321 and 1234 survive, where reading the
    // missing number as 0 would wipe them.
    arrive("time\notim\n");
    poll_once();
    EXPECT_EQ(time_left, 4321);
    EXPECT_EQ(OpponentTime, 1234);
    EXPECT_EQ(SearchAbort, 0);
    time_left = OpponentTime = 0;
}

TEST_F(Poll, StopEndsTheSearchNormally) {
    arrive("stop\n");
    poll_once();
    // The value 1 marks a normal end, as opposed to the 2 and 3 of an interruption, and
    // InputInterrupted stays 0 because no command is left for the main loop.
    EXPECT_EQ(SearchAbort, 1);
    EXPECT_EQ(InputInterrupted, 0);
}

TEST_F(Poll, AnyOtherWordInterruptsAndIsLeftForTheLoop) {
    const struct {
        int Pondering;
        // Expected SearchAbort: 2 when an ordinary search is interrupted, 3 when a ponder search
        // is.
        int Status;
    } cases[] = {{0, 2}, {1, 3}};
    for (const auto &c : cases) {
        arrive("force now\n");
        Pondering = c.Pondering;
        SearchAbort = 0;
        testing::internal::CaptureStdout();
        // Called directly, because poll_once would reset the input before the line and its cursor
        // could be checked.
        poll_input(3);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Interrupting search...\n");
        EXPECT_EQ(SearchAbort, c.Status);
        EXPECT_EQ(InputInterrupted, 1);
        // The dispatcher reads the whole line again from its first word.
        EXPECT_EQ(LineCursor, InputLine);
        EXPECT_STREQ(InputLine, "force now");
        reset_input();
    }
}

// Under xboard a word that no table, no move and no loop knows is answered
// on the spot, its line dropped, and the search goes on; commands, moves and
// "?" still interrupt it for the main loop.
TEST_F(Poll, UnknownXboardCommandIsAnsweredAndTheSearchGoesOn) {
    // The mode and its command table are switched together, and both are put back at the end
    // because TearDown does not touch them.
    XboardMode = 1;
    ActiveCommandTable = &XboardCommands;
    const struct {
        const char *Input;
        int Pondering;
        const char *Output;
        int Status;
    } cases[] = {
        {"st 60\nping 4\n", 0, "Error (unknown command): st\npong 4\n", 0},
        {"hint\n", 1, "Error (unknown command): hint\n", 0},
        {"force\n", 0, "Interrupting search...\n", 2},
        {"e2e5\n", 0, "Interrupting search...\n", 2},
        {"?\n", 1, "Interrupting search...\n", 3},
    };
    // In the first case "st 60" is dropped as a whole line, so 60 is not reported as a second
    // unknown word, and the ping behind it is still answered in the same poll.
    for (const auto &c : cases) {
        arrive(c.Input);
        Pondering = c.Pondering;
        EXPECT_EQ(poll_once(), c.Output) << c.Input;
        EXPECT_EQ(SearchAbort, c.Status) << c.Input;
    }
    XboardMode = 0;
    ActiveCommandTable = &ConsoleCommands;
}

TEST_F(Poll, IsReadyIsAnsweredOnlyInUciMode) {
    UciMode = 1;
    arrive("isready\n");
    // The expected text has eight characters, so comparing up to nine also shows that nothing
    // follows it.
    EXPECT_EQ(poll_once().substr(0, 9), "readyok\n");
    EXPECT_EQ(SearchAbort, 0);
    UciMode = 0;
    arrive("isready\n");
    EXPECT_EQ(poll_once(), "Interrupting search...\n");
    EXPECT_EQ(SearchAbort, 2);
}

TEST_F(Poll, PonderhitWithoutAPonderSearchInterrupts) {
    // SetUp left Pondering at 0, so there is no ponder search to convert and the word is treated
    // like any other that interrupts.
    arrive("ponderhit\n");
    EXPECT_EQ(poll_once(), "Interrupting search...\n");
    EXPECT_EQ(SearchAbort, 2);
    EXPECT_EQ(PonderHit, 0);
}

TEST_F(Poll, UciPonderhitTurnsPonderingIntoTimedThinking) {
    UciMode = 1;
    Pondering = 1;
    // With 6000 cs on the clock, no increment and no moves to go, the budget expected below is 150
    // cs, a fortieth of the clock.
    time_left = 6000;
    mv_ctrl = 0;
    TimeIncrement = 0;
    arrive("ponderhit\n");
    SearchAbort = 0;
    SearchStartTime = tick_count_cs();
    testing::internal::CaptureStdout();
    poll_input(3);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(PonderHit, 1);
    EXPECT_EQ(SearchAbort, 0);
    EXPECT_EQ(AllocatedTime, 150u);
    time_left = 0;
}

TEST_F(Poll, ProgressLine) {
    write_start_position();
    // The position must be set up before check_game_end, which fills the root move list that
    // RootCursor and the counts below point into.
    setup_position(0);
    check_game_end(0);
    // On the last of the 20 root moves the line should report index 19 and count 20.
    RootCursor = MoveListEnd[0] - 1;
    // Depth is kept in 64ths of a ply, so this prints as 7.
    IterationDepth = 7 * 64;
    Nodes = 12345;
    arrive(".\n");
    std::string out = poll_once();
    int index = static_cast<int>(RootCursor - MoveStack);
    int count = static_cast<int>(MoveListEnd[0] - MoveStack);
    MoveWord m = RootCursor->Move;
    char square[8];
    // The inner call returns the place where its text ends, and the outer one writes the target
    // square there, giving a form such as "e2e4".
    write_square_name(write_square_name(square, move_from(m)), move_to(m));
    std::string tail =
        " 12345 7 " + std::to_string(index) + " " + std::to_string(count) + " " + square + "\n";
    // The elapsed time stands between the prefix and the tail and can vary, so only the two ends
    // are compared.
    ASSERT_EQ(out.substr(0, 8), "stat01: ");
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
    EXPECT_EQ(count, 20);
    EXPECT_EQ(SearchAbort, 0);
}

// The root move from..to (with that promotion piece kind) of the position.
MoveWord root_move(const char *coordinates) {
    check_game_end(0);
    // Rows count down from rank 8 and columns up from the a-file: "e2" gives row 6 and column 4.
    int from = square_at(8 - (coordinates[1] - '0'), coordinates[0] - 'a');
    int to = square_at(8 - (coordinates[3] - '0'), coordinates[2] - 'a');
    for (MoveListEntry *e = MoveStack; e < MoveListEnd[0]; e++) {
        int promotion = move_promotion(e->Move);
        // Codes above 6 are brought down by 6, so a promotion compares the same for either colour.
        int kind = promotion > 6 ? promotion - 6 : promotion;
        // The blank at index 0 makes the letters count from 1, so "e7e8q" wants kind 5. With four
        // characters the wanted kind is 0, which fits only moves that don't promote. A fifth
        // character has to be one of the listed letters.
        int wanted =
            coordinates[4] ? static_cast<int>(strchr(" pnbrq", coordinates[4]) - " pnbrq") : 0;
        if (move_from(e->Move) == from && move_to(e->Move) == to && kind == wanted) return e->Move;
    }
    // The failure is recorded but the test runs on, with 0 as the move.
    ADD_FAILURE() << "no root move " << coordinates;
    return 0;
}

struct MatchCase {
    const char *Fen;
    const char *Predicted;
    const char *Text;
    int Matches;
};

TEST(MatchesPonderMove, Table) {
    const char *start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    const char *castles = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
    const char *knights = "4k3/8/8/8/8/8/8/1N2KN2 w - - 0 1";
    const char *promotion = "8/4P3/8/8/8/8/k7/4K3 w - - 0 1";
    const char *capture = "4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1";
    const MatchCase cases[] = {
        {start, "e2e4", "e2e4", 1},
        {start, "e2e4", "e4", 1},
        {start, "e2e4", "d2d4", 0},
        {start, "e2e4", "e4+", 0},
        {start, "e2e4", "e2e4q", 0},
        {start, "e2e4", "e", 0},
        {start, "e2e4", "", 0},
        {start, "g1f3", "g1f3", 1},
        {start, "g1f3", "Nf3", 1},
        {start, "g1f3", "Nf3+", 1},
        {start, "g1f3", "Ngf3", 1},
        {start, "g1f3", "Bf3", 0},
        {start, "g1f3", "Nh3", 0},
        {start, "g1f3", "g1h3", 0},
        // Two knights reach d2: the SAN text must say which one.
        {knights, "b1d2", "Nd2", 0},
        {knights, "b1d2", "Nbd2", 1},
        {knights, "b1d2", "Nfd2", 0},
        {knights, "b1d2", "N1d2", 0},
        {knights, "b1d2", "Nb1d2", 1},
        {knights, "b1d2", "b1d2", 1},
        {knights, "f1d2", "Nfd2", 1},
        // Castling in both notations.
        {castles, "e1g1", "O-O", 1},
        {castles, "e1g1", "e1g1", 1},
        {castles, "e1g1", "O-O-O", 0},
        {castles, "e1c1", "O-O-O", 1},
        {castles, "e1c1", "e1c1", 1},
        {castles, "e1c1", "O-O", 0},
        {castles, "e1c1", "Kc1", 1},
        // The promotion piece counts; SAN promotions are not recognised.
        {promotion, "e7e8q", "e7e8q", 1},
        {promotion, "e7e8q", "e7e8n", 0},
        {promotion, "e7e8q", "e7e8", 0},
        {promotion, "e7e8q", "e8=Q", 0},
        {promotion, "e7e8n", "e7e8n", 1},
        {promotion, "e7e8q", "e8Q", 0},
        // A pawn capture in SAN is not recognised, in coordinates it is.
        {capture, "e4d5", "exd5", 0},
        {capture, "e4d5", "e4d5", 1},
        {capture, "e4d5", "d5", 0},
    };
    // The position has to be set before root_move, which generates the moves of the current board
    // and looks up the predicted one there.
    for (const MatchCase &c : cases) {
        set_fen(c.Fen);
        set_ponder_move(root_move(c.Predicted));
        // The text is copied into a writable buffer because matches_ponder_move may edit it, as
        // the next test shows.
        char text[16];
        snprintf(text, sizeof text, "%s", c.Text);
        EXPECT_EQ(matches_ponder_move(text), c.Matches)
            << c.Predicted << " vs \"" << c.Text << "\"";
    }
    // With no predicted move stored, even well-formed move text must be refused.
    PonderMove = 0;
    EXPECT_EQ(matches_ponder_move(const_cast<char *>(std::string("e2e4").data())), 0)
        << "no predicted move outside the ponder step";
}

TEST(MatchesPonderMove, DropsThePromotionSign) {
    set_fen("8/4P3/8/8/8/8/k7/4K3 w - - 0 1");
    set_ponder_move(root_move("e7e8q"));
    // An array and not a pointer to a literal, since the call removes the "=" in place. That
    // happens although the text does not match, and a caller that uses the text afterwards sees
    // "e8Q".
    char text[] = "e8=Q";
    matches_ponder_move(text);
    EXPECT_STREQ(text, "e8Q");
    PonderMove = 0;
}

} // namespace
