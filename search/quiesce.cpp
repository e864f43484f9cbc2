// Quiescence search: captures and promotions below the leaves.
#include "search/search.h"

uint32_t QuiescentNodes = 0;
