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

// ---------------------------------------------------------------------------
// PGN game reader (pgn_reader.cpp)
// ---------------------------------------------------------------------------
#include <cstdio>

// Ply limit of the reader's callbacks, set by "build" and "import" before
// they read: the positions after plies 1 to maxply - 1 are reported.
extern int maxply;

// Called by the reader after a move has been made and SideToMove flipped,
// so Ply, PlyHistory[Ply - 1] and HashGlob describe the move. result: 1
// white won, 2 black won, 0 draw, 3 unknown (from the Result tag);
// annotation: 1 the move text ended in "!", 2 in "?", else 0. Its own
// result is not used.
using PositionCallback = int (*)(int result, int annotation);

// Reads the next game of file and plays all its moves on the global
// position, from the start position or its FEN tag, calling callback after
// each of the first maxply - 1 plies. Returns 1 when the game is faulty (a
// move unreadable, its FEN refused, longer than the game record), else 0;
// 0 at once at the end of the file, whose end-of-file indicator is set as
// soon as no further game can follow.
int pgn_read_game(FILE *file, PositionCallback callback);
