// Play-time book filter of the root search. This build has no book
// database, so no book is ever open and no root position has a book move.
#include "book/book.h"

int32_t BookProbesLeft = 0;
int32_t InBook = 0;

// No book opens (there is no database to open), so the budget is spent at
// once and the root list stays whole.
MoveListEntry *book_root_moves(MoveListEntry *end) {
    InBook = 0;
    BookProbesLeft = 0;
    return end;
}
