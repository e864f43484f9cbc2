// Play-time book filter of the root search.
#include "book/book.h"

int32_t BookProbesLeft = 0;
int32_t InBook = 0;

// Play-time probing does not use the book database yet, so no book ever
// opens: no book move, budget spent, list whole.
MoveListEntry *book_root_moves(MoveListEntry *end) {
    InBook = 0;
    BookProbesLeft = 0;
    return end;
}

// Learning does not use the book database yet: the book cannot be opened.
int book_learn_from_game(const char *) {
    return -1;
}
