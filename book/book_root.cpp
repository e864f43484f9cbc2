// Play-time book filter of the root search.
#include "book/book.h"

int32_t BookProbesLeft = 0;
int32_t InBook = 0;

// This build has no book database, so no book ever opens: no book move, budget spent, list whole.
MoveListEntry *book_root_moves(MoveListEntry *end) {
    InBook = 0;
    BookProbesLeft = 0;
    return end;
}

DbHandle *BookHandle = nullptr;

// Nothing is ever open to close.
void book_close(DbHandle *) {}

// With no book database the book cannot be opened for learning.
int book_learn_from_game(const char *) { return -1; }
