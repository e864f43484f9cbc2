// Transposition table, repetition test and the clearing of the search tables.
#include "search/search.h"

TransEntry *TransTable = nullptr;
uint32_t TransTableEntries = 0;
uint32_t HashHits = 0;
uint32_t HashTouched = 0;
