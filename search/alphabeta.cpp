// The interior node of the principal-variation alpha-beta search.
#include "search/search.h"

int32_t SearchAbort = 0;
uint32_t Nodes = 0;
int32_t SearchStartTime = 0;
int32_t InCheck[MaxPly];

PvEntry Pv[MaxPly + 1][MaxPly + 1];
int32_t PvLength[MaxPly + 1];
KillerPair Killers[MaxPly];
int32_t ExtensionFlags[MaxPly];
// Extension by the number of replies to a check (capped at 5).
const int32_t SingleReplyTable[6] = {0, 64, 6, 0, 0, -6};

uint32_t NullTries, NullCutoffs, FutilityCutoffs, BetaCutoffs, FirstMoveCutoffs;
uint32_t CheckExtensions, ThreatExtensions, PawnPushExtensions, EgtbHits;
