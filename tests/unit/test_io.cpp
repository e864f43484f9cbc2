// The input layer (lines and words from a pipe and the batch file, line ends,
// long lines, end of input) and the output routines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>

#include "board/board.h"
#include "interface/interface.h"
#include "tests/unit/support.h"

namespace {

// Standard input replaced by a pipe the test writes into.
class Input : public testing::Test {
  protected:
    PipedInput input;

    void TearDown() override { close_settings_files(); }
    void send(const std::string &bytes) { input.send(bytes); }
    void end_input() { input.end(); }
    static std::string word() {
        static char dest[InputBufferSize];
        next_token(dest);
        return dest;
    }
};

TEST_F(Input, WordsAreSeparatedByBlanksOnly) {
    send("  go   e2e4\tx  \nnext\n");
    EXPECT_EQ(word(), "go");
    EXPECT_EQ(line_word_count(), 2);
    EXPECT_EQ(word(), "e2e4\tx");
    EXPECT_EQ(word(), "next");
    EXPECT_EQ(line_word_count(), 1);
}

TEST_F(Input, AnEmptyLineIsOneEmptyWord) {
    send("\n   \nping\n");
    EXPECT_EQ(word(), "");
    EXPECT_EQ(line_word_count(), 0);
    EXPECT_EQ(word(), "");
    EXPECT_EQ(word(), "ping");
}

TEST_F(Input, CarriageReturnBeforeLineFeedIsDropped) {
    send("xboard\r\nprotover 2\r");
    EXPECT_EQ(word(), "xboard");
    EXPECT_FALSE(input_line_waiting());
    send("\nlone\rcr\n");
    EXPECT_EQ(word(), "protover");
    EXPECT_EQ(word(), "2");
    EXPECT_EQ(word(), "lone\rcr");
}

TEST_F(Input, ALineWaitsUntilItsLineFeed) {
    send("e2");
    fill_input_buffer();
    EXPECT_FALSE(input_line_waiting());
    send("e4\n");
    fill_input_buffer();
    EXPECT_TRUE(input_line_waiting());
    EXPECT_EQ(word(), "e2e4");
    EXPECT_FALSE(input_line_waiting());
}

TEST_F(Input, OverlongLineIsCutAndItsRestDropped) {
    std::string longline(MaxInputLine + 900, 'a');
    // Written in pieces, as a pipe delivers it; the reader cuts the line as
    // soon as the buffer is full, so the pipe never blocks the test.
    send(longline.substr(0, 3000));
    fill_input_buffer();
    send(longline.substr(3000) + " tail\nafter\n");
    std::string first = word();
    EXPECT_EQ(first.size(), size_t(MaxInputLine));
    EXPECT_EQ(first, std::string(MaxInputLine, 'a'));
    EXPECT_EQ(word(), "after");
}

TEST_F(Input, NulBytesNeverHideALine) {
    send(std::string("a\0b\nc\n", 6));
    EXPECT_EQ(word(), "ab");
    EXPECT_EQ(word(), "c");
}

TEST_F(Input, EndOfInputReadsAsQuit) {
    send("last line without feed");
    end_input();
    EXPECT_EQ(word(), "last");
    EXPECT_EQ(word(), "line");
    EXPECT_EQ(word(), "without");
    EXPECT_EQ(word(), "feed");
    EXPECT_EQ(word(), "quit");
}

TEST_F(Input, EndOfInputWakesAWaitingPoll) {
    end_input();
    EXPECT_TRUE(input_available());
    fill_input_buffer();
    EXPECT_TRUE(input_line_waiting());
}

// During an EPD run the end of input must not interrupt a search, but a
// reader that waits for a line still gets "quit" rather than waiting forever.
TEST_F(Input, HeldEndOfInputReachesOnlyAWaitingReader) {
    HoldEndOfInput = 1;
    end_input();
    fill_input_buffer();
    EXPECT_FALSE(input_line_waiting());
    EXPECT_EQ(word(), "quit");
    HoldEndOfInput = 0;
}

TEST_F(Input, RestOfLineIsConsumed) {
    send("setboard 8/8 w - -\nnext\n");
    EXPECT_EQ(word(), "setboard");
    char rest[InputBufferSize];
    take_rest_of_line(rest);
    EXPECT_STREQ(rest, " 8/8 w - -");
    EXPECT_EQ(word(), "next");
}

TEST_F(Input, BatchFileComesFirst) {
    static char batch[] = "first line\r\n\nlast";
    BatchFile = fmemopen(batch, strlen(batch), "r");
    send("from stdin\n");
    EXPECT_EQ(word(), "first");
    EXPECT_EQ(word(), "line");
    EXPECT_EQ(word(), "");
    EXPECT_EQ(word(), "last");
    EXPECT_EQ(word(), "from");
    EXPECT_EQ(BatchFile, nullptr);
}

TEST_F(Input, EveryLineReadIsLogged) {
    LogCapture log;
    send("one two\n\nthree\n");
    word();
    word();
    word();
    word();
    EXPECT_EQ(log.text(), "one two\n\nthree\n");
}

// Output goes through one formatting: the screen and the log get the same
// bytes, and text handed as an argument is never a format.
TEST(Output, ScreenAndLogGetTheSameBytes) {
    std::string screen, log;
    {
        LogCapture capture;
        testing::internal::CaptureStdout();
        print_and_log("Illegal move: %s\n", "%s%n%d");
        log_printf("log only %d\n", 7);
        screen = testing::internal::GetCapturedStdout();
        log = capture.text();
    }
    EXPECT_EQ(screen, "Illegal move: %s%n%d\n");
    EXPECT_EQ(log, "Illegal move: %s%n%d\nlog only 7\n");
}

TEST(Output, LongTextIsNotCut) {
    std::string big(10000, 'z');
    testing::internal::CaptureStdout();
    print_and_log("<%s>", big.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "<" + big + ">");
}

TEST(Output, KibitzLinesInIcsMode) {
    IcsMode = 1;
    testing::internal::CaptureStdout();
    say("5 34 ");
    say("e4 e5\n");
    std::string out = testing::internal::GetCapturedStdout();
    IcsMode = 0;
    EXPECT_EQ(out, "5 34 e4 e5\ntellics kibitz 5 34 e4 e5\n");
}

struct MoveTextCase {
    MoveWord Move;
    int Piece;
    const char *Coord, *Short;
};

TEST(Output, MovesInCoordinatesAndShortForm) {
    const MoveTextCase cases[] = {
        {make_move_word(52, 36, 0, 0, MoveDoublePush), WPawn, "e2e4 ", "e4 "},
        {make_move_word(62, 45), WKnight, "g1f3 ", "Cg1-f3 "},
        {make_move_word(36, 27, BPawn), WPawn, "e4d5 ", "e4xd5 "},
        {make_move_word(12, 4, 0, WQueen), WPawn, "e7e8q ", "e8=D "},
        {make_move_word(51, 58, WRook, BKnight), BPawn, "d2c1n ", "d2xc1=C "},
        {make_move_word(60, 62, 0, 0, MoveCastleShort), WKing, "e1g1 ", "O-O "},
        {make_move_word(4, 2, 0, 0, MoveCastleLong), BKing, "e8c8 ", "O-O-O "},
        {make_move_word(4, 12), BKing, "e8e7 ", "Re8-e7 "},
    };
    for (const MoveTextCase &c : cases) {
        testing::internal::CaptureStdout();
        print_move_coord(c.Move);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.Coord);
        testing::internal::CaptureStdout();
        print_move_short(c.Move, c.Piece, print_and_log);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.Short);
    }
}

} // namespace
