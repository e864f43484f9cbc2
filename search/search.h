// Search: root search, alpha-beta, quiescence, move ordering, transposition
// table, time control, MultiPV and the tablebase glue.
#pragma once

#include <cstdint>

#include "board/board.h"

extern int32_t SearchAbort;     // 0 running, 1 stopped, 2 interrupted/game over, 3 resign
extern uint32_t Nodes;          // node (and perft leaf) counter
extern int32_t SearchStartTime; // centiseconds
extern int32_t InCheck[MaxPly];

void clear_search_tables();
