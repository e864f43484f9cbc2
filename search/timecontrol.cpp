// Time control: the budget of one move and the clock checks of the input
// poll, with the budget extension for an unstable root.
#include <cinttypes>

#include "platform/platform.h"
#include "search/search.h"

// Nodes between polls for a long and for a short budget.
constexpr int32_t PollIntervalLong = 50000;
constexpr int32_t PollIntervalShort = 20000;
// Budgets above this many centiseconds poll at the long interval.
constexpr uint32_t LongBudget = 300;
// Share of the per-move time kept when moves are counted, and again on a
// clock below ShortClock centiseconds.
constexpr int32_t MoveControlShare = 80;
constexpr int32_t ShortClock = 1000;
// Moves the whole clock is spread over without a control or an increment,
// and the divisor of the clock with an increment.
constexpr int32_t SuddenDeathMoves = 40;
constexpr int32_t IncrementDivisor = 35;
// Budget extensions: at most this many, each by two thirds of the budget,
// only while the clock holds three budgets less this reserve.
constexpr int32_t MaxTimeExtensions = 2;
constexpr int64_t ExtensionReserve = 1000;

uint32_t AllocatedTime = NoTimeLimit;
int32_t FixedBudget = 0;
int32_t CONTROL_IN = PollIntervalShort;
uint64_t NextPoll = 0;
int32_t EasyMove = 0;
int32_t RootUnstable = 0;
int32_t TimeExtensions = 0;

// Budget in centiseconds of one move; plies_played is Ply at the root. A
// negative clock counts as an empty one, so it never means "no limit".
uint32_t allocate_time(int moves_per_control, int plies_played, int clock, int increment) {
    int64_t t = clock < 0 ? 0 : clock;
    int64_t budget;
    if (increment != 0 && t + increment > 0) {
        double b = static_cast<double>(t) / IncrementDivisor + 0.5 +
                   static_cast<double>(increment) * static_cast<double>(t) /
                       static_cast<double>(t + increment);
        budget = static_cast<int64_t>(b);
    } else if (moves_per_control > 0) {
        int64_t to_go = moves_per_control - ((plies_played / 2) % moves_per_control);
        budget = t / to_go * MoveControlShare / 100;
        if (t < ShortClock) budget = budget * MoveControlShare / 100;
    } else {
        budget = t / SuddenDeathMoves;
    }
    if (budget < 0) budget = 0;
    if (budget > NoTimeLimit) budget = NoTimeLimit;
    CONTROL_IN = budget > LongBudget ? PollIntervalLong : PollIntervalShort;
    log_printf("mv_ctrl: %d, time_left: %d, allocated: %d\n", moves_per_control, clock,
               static_cast<int>(budget));
    return static_cast<uint32_t>(budget);
}

// Centiseconds since the search began.
int32_t elapsed_cs() {
    return tick_count_cs() - SearchStartTime;
}

// Nodes per second from a node count and centiseconds, 0 before the first
// centisecond has passed.
uint64_t nodes_per_second(uint64_t nodes, int64_t centiseconds) {
    return centiseconds > 0 ? nodes * 100 / static_cast<uint64_t>(centiseconds) : 0;
}

// The clock steps of the poll: the UCI statistics line, the easy-move stop,
// the budget check with its extensions. A fixed budget (a time to search
// that an interface set) is never extended: an interface that runs fixed
// time per move forfeits an engine that goes over. Returns 1 when the
// search must stop.
int check_clock() {
    int64_t elapsed = elapsed_cs();
    if (UciMode && static_cast<uint64_t>(Nodes) > LastNpsReport + 140000) {
        print_and_log("info nps %" PRIu64 " hashfull %d tbhits %u\n",
                      nodes_per_second(Nodes, elapsed), tt_hashfull(), EgtbHits);
        LastNpsReport = Nodes;
    }
    if (elapsed < 0) elapsed = 0;
    uint64_t used = static_cast<uint64_t>(elapsed);
    if (EasyMove && used >= AllocatedTime / 3) {
        SearchAbort = SearchStopped;
        return 1;
    }
    if (used >= AllocatedTime) {
        if (RootUnstable && !FixedBudget && TimeExtensions < MaxTimeExtensions &&
            static_cast<int64_t>(time_left) + ExtensionReserve >=
                3 * static_cast<int64_t>(AllocatedTime)) {
            RootUnstable = 0;
            TimeExtensions += 1;
            AllocatedTime += 2 * AllocatedTime / 3;
        } else {
            SearchAbort = SearchStopped;
            return 1;
        }
    }
    NextPoll += static_cast<uint64_t>(CONTROL_IN);
    return 0;
}
