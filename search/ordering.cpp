// Move ordering: the staged move picker, static exchange, killers, history.
#include "search/search.h"

uint32_t History[4096][2];
int8_t PickStage[MaxPly];
uint8_t TriedMask[MaxPly];
MoveWord HashMove[MaxPly];
