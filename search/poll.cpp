// The input and clock poll of a running search: the input is served by the
// interface through PollInputHook, then the clock is looked at.
#include "search/search.h"

int32_t Pondering = 0;
int32_t PonderHit = 0;
MoveWord PonderMove = 0;
int32_t PonderMovePiece = 0;
int32_t InputInterrupted = 0;
uint64_t LastNpsReport = 0;
int (*PollInputHook)() = nullptr;

// The poll of search_node: the waiting input first (which may stop the
// search at once), then the clock.
void poll_input(int) {
    if (PollInputHook && PollInputHook()) return;
    check_clock();
}
