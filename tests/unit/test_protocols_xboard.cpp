// xboard handlers driven through their input line: the time control that
// "level" reads; and which words are answered as illegal moves.
#include <gtest/gtest.h>

#include <cstdio>

#include "interface/interface.h"
#include "search/search.h"

namespace {

// Runs a handler on a whole command line, as the dispatcher would after
// reading the command word.
void run_line(int (*handler)(int), const char *line) {
    snprintf(InputLine, sizeof InputLine, "%s", line);
    LineCursor = InputLine;
    char word[InputBufferSize];
    next_token(word);
    handler(line_word_count());
}

// Bases in minutes or minutes:seconds, increments in seconds with an
// optional fraction, all kept in centiseconds.
TEST(XboardLevel, BaseAndIncrementForms) {
    struct Case {
        const char *Line;
        int32_t Moves, Base, Increment;
    };
    static const Case Cases[] = {
        {"level 40 5 0", 40, 30000, 0},
        {"level 0 2 12", 0, 12000, 1200},
        {"level 0 2:30 0", 0, 15000, 0},
        {"level 40 2:30 0", 40, 15000, 0},
        {"level 0 0:10 0.1", 0, 1000, 10},
        {"level 0 1 0.25", 0, 6000, 25},
        {"level 0 1 .5", 0, 6000, 50},
        {"level 0 1 0.29", 0, 6000, 29},   // no binary rounding
        {"level 0 1 1.999", 0, 6000, 199}, // below a centisecond is dropped
        {"level 0 1:5 2.", 0, 6500, 200},
        {"level 0 1: 3", 0, 6000, 300}, // no seconds after the colon
        {"level 0 -1 -3", 0, 0, 0},     // negative times are none
        {"level 0 -1:30 -0.5", 0, 0, 0},
        {"level 0 abc x", 0, 0, 0},
        {"level 0 99999999999 99999999999.9", 0, INT32_MAX, INT32_MAX},
        {"level 5", 5, 0, 0}, // missing words count as 0
    };
    for (const Case &c : Cases) {
        run_line(cmd_level, c.Line);
        EXPECT_EQ(mv_ctrl, c.Moves) << c.Line;
        EXPECT_EQ(BaseTime, c.Base) << c.Line;
        EXPECT_EQ(TimeIncrement, c.Increment) << c.Line;
        EXPECT_EQ(time_left, c.Base) << c.Line;
        EXPECT_EQ(OpponentTime, c.Base) << c.Line;
    }
    mv_ctrl = BaseTime = TimeIncrement = time_left = OpponentTime = 0;
}

// Only words written like moves are answered "Illegal move"; an interface
// takes that for the refusal of its move. The others are unknown commands.
TEST(MoveShapedWords, Table) {
    struct Case {
        const char *Word;
        int Shaped;
    };
    static const Case Cases[] = {
        {"e2e4", 1},  {"e7e8q", 1},    {"e2-e4", 1}, {"e4", 1},     {"exd5", 1}, {"Nf3", 1},
        {"Nbd7", 1},  {"R1a3", 1},     {"Qxf7#", 1}, {"e8=Q+", 1},  {"O-O", 1},  {"O-O-O+", 1},
        {"0-0", 1},   {"h9", 0},       {"st", 0},    {"60", 0},     {"hint", 0}, {"draw", 0},
        {"Nf9", 0},   {"dle", 0},      {"del", 0},   {"", 0},       {".", 0},    {"O-O-", 0},
        {"O-O+x", 0}, {"usermove", 0}, {"e2e4!", 0}, {"Ke1g1 ", 0},
    };
    for (const Case &c : Cases)
        EXPECT_EQ(is_move_shaped(c.Word), c.Shaped) << "'" << c.Word << "'";
}

} // namespace
