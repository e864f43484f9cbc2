// Time budget of one move and the clock checks of the input poll.
#include <gtest/gtest.h>

#include "eval/eval.h"
#include "interface/interface.h"
#include "platform/platform.h"
#include "search/search.h"
#include "tests/unit/support.h"

namespace {

struct BudgetCase {
    int MovesPerControl, Ply, Clock, Increment;
    uint32_t Budget;
    int32_t PollInterval;
};

TEST(AllocateTime, BudgetsAndPollIntervals) {
    const BudgetCase cases[] = {
        {40, 0, 30000, 0, 600, 50000},    // 40 moves in 5 minutes, move 1
        {40, 20, 30000, 0, 800, 50000},   // move 11: 30 moves to go
        {40, 0, 800, 0, 12, 20000},       // short clock: 80% twice
        {0, 0, 12000, 0, 300, 20000},     // sudden death; 300 is not above 300
        {0, 0, 6000, 200, 365, 50000},    // increment
        {40, 78, 30000, 0, 24000, 50000}, // last move before the control
        {0, 0, 0, 0, 0, 20000},           // no clock
        {0, 0, -500, 0, 0, 20000},        // a negative clock is an empty one
        {40, 0, -500, 0, 0, 20000},
        {0, 0, -200, 200, 0, 20000}, // never divides by clock + increment = 0
    };
    for (const BudgetCase &c : cases) {
        CONTROL_IN = 1;
        EXPECT_EQ(allocate_time(c.MovesPerControl, c.Ply, c.Clock, c.Increment), c.Budget)
            << c.MovesPerControl << " moves, ply " << c.Ply << ", clock " << c.Clock << ", inc "
            << c.Increment;
        EXPECT_EQ(CONTROL_IN, c.PollInterval) << "clock " << c.Clock;
    }
    CONTROL_IN = 20000;
}

// Runs the clock steps with the search begun `elapsed` centiseconds ago.
int clock_check_after(int elapsed) {
    SearchAbort = 0;
    SearchStartTime = tick_count_cs() - elapsed;
    NextPoll = 0;
    return check_clock();
}

TEST(CheckClock, EasyMoveStopsAtAThirdOfTheBudget) {
    UciMode = 0;
    EasyMove = 1;
    RootUnstable = 0;
    AllocatedTime = 3000;
    EXPECT_EQ(clock_check_after(500), 0);
    EXPECT_EQ(SearchAbort, 0);
    EXPECT_EQ(NextPoll, static_cast<uint64_t>(CONTROL_IN));
    EXPECT_EQ(clock_check_after(1000), 1);
    EXPECT_EQ(SearchAbort, 1);
    EasyMove = 0;
}

TEST(CheckClock, UnstableRootExtendsTwiceAtMostAndOnlyWithTimeInHand) {
    UciMode = 0;
    EasyMove = 0;
    time_left = 10000;
    AllocatedTime = 300;
    TimeExtensions = 0;
    RootUnstable = 1;
    EXPECT_EQ(clock_check_after(300), 0);
    EXPECT_EQ(AllocatedTime, 500u);
    EXPECT_EQ(TimeExtensions, 1);
    EXPECT_EQ(RootUnstable, 0);
    // A stable root stops once the budget is used up.
    EXPECT_EQ(clock_check_after(500), 1);
    // A third extension is refused.
    RootUnstable = 1;
    TimeExtensions = 2;
    EXPECT_EQ(clock_check_after(500), 1);
    // Too little on the clock: three budgets less 1000 centiseconds needed.
    TimeExtensions = 0;
    RootUnstable = 1;
    AllocatedTime = 4000;
    time_left = 10000;
    EXPECT_EQ(clock_check_after(4000), 1);
    time_left = 0;
    RootUnstable = 0;
    AllocatedTime = NoTimeLimit;
}

// A time to search that the interface fixed (UCI movetime) is never
// extended, whatever made the root unstable; a budget from the clock is.
TEST(CheckClock, FixedBudgetIsNeverExtended) {
    struct Case {
        int Fixed, Unstable, Stops;
        uint32_t Budget;
        int Extensions;
    };
    const Case cases[] = {
        {1, 1, 1, 300, 0}, // movetime, a new best move
        {1, 3, 1, 300, 0}, // movetime, a fail low
        {1, 0, 1, 300, 0}, // movetime, stable
        {0, 1, 0, 500, 1}, // clock, a new best move
        {0, 3, 0, 500, 1}, // clock, a fail low
        {0, 0, 1, 300, 0}, // clock, stable
    };
    UciMode = 0;
    EasyMove = 0;
    time_left = 10000;
    for (const Case &c : cases) {
        FixedBudget = c.Fixed;
        RootUnstable = c.Unstable;
        AllocatedTime = 300;
        TimeExtensions = 0;
        EXPECT_EQ(clock_check_after(300), c.Stops) << c.Fixed << " " << c.Unstable;
        EXPECT_EQ(SearchAbort, c.Stops) << c.Fixed << " " << c.Unstable;
        EXPECT_EQ(AllocatedTime, c.Budget) << c.Fixed << " " << c.Unstable;
        EXPECT_EQ(TimeExtensions, c.Extensions) << c.Fixed << " " << c.Unstable;
    }
    FixedBudget = 0;
    time_left = 0;
    RootUnstable = 0;
    AllocatedTime = NoTimeLimit;
}

TEST(CheckClock, NoTimeLimitNeverStops) {
    EasyMove = 0;
    RootUnstable = 0;
    AllocatedTime = NoTimeLimit;
    EXPECT_EQ(clock_check_after(1000000), 0);
    EXPECT_EQ(SearchAbort, 0);
}

TEST(CheckClock, NodesPerSecondNeverDividesByZero) {
    EXPECT_EQ(nodes_per_second(5000, 0), 0u);
    EXPECT_EQ(nodes_per_second(5000, -3), 0u);
    EXPECT_EQ(nodes_per_second(5000, 50), 10000u);
    // The product is formed in 64 bits.
    EXPECT_EQ(nodes_per_second(4000000000u, 100), 4000000000u);
}

// A long analysis passes four billion nodes (about twenty minutes at three
// million a second): the poll must keep coming, or "stop" and the clock
// would never be looked at again.
TEST(CheckClock, PollsGoOnPastFourBillionNodes) {
    set_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    clear_search_tables(ClearEmptyAndMarkOld);
    RootSide = SideToMove;
    select_pawn_table();
    IterationDepth = 6 * OnePly;
    IterationPly = 6;
    MoveListEnd[0] = MoveStack;
    SearchStack[1].InCheck = 0;
    SearchStack[0].Extensions = 0;
    UciMode = 0;
    EasyMove = 0;
    RootUnstable = 0;
    SearchAbort = 0;
    AllocatedTime = 0; // the first poll finds the time used up
    SearchStartTime = tick_count_cs();
    Nodes = 0xffffffffu - 500;
    NextPoll = uint64_t{Nodes} + 1000;
    search_node(-Infinity, Infinity, 6 * OnePly, 1, 1, 10);
    EXPECT_EQ(SearchAbort, 1) << "no poll ran after the node counter passed 2^32";
    EXPECT_GT(uint64_t{Nodes}, 0xffffffffu);
    SearchAbort = 0;
    Nodes = 0;
    AllocatedTime = NoTimeLimit;
}

} // namespace
