// Opening book: B-tree database, building, importers, administration,
// root choice and learning.
#pragma once

#include <cstdint>

#include "board/board.h"

extern int32_t BookProbesLeft; // root positions left before the book closes
extern int32_t InBook;         // the last root filter found a book move

// Cuts the root list (MoveStack .. end) down to the book moves, each with
// its weight in Value; returns the new end (end itself when out of book).
MoveListEntry *book_root_moves(MoveListEntry *end);

struct DbHandle;
extern DbHandle *BookHandle; // the open book, or none

// Writes everything back and closes both book files; the caller then sets
// BookHandle to none.
void book_close(DbHandle *dbh);

// Learning after the game that "result" ends (RESULT "1-0", "0-1", ...):
// when the engine lost, marks its last book move chosen among several and
// credits the opponent's book replies. -1 when the book cannot be opened
// for it or is off, else 1.
int book_learn_from_game(const char *result);
