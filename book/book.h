// Opening book: B-tree database, building, importers, administration,
// root choice and learning.
#pragma once

#include <cstdint>

extern int32_t BookProbesLeft; // root positions left before the book closes
