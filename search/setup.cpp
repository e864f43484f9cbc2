// Setting a position up for play: the board's own set-up, and what the
// evaluation, the book and the search forget with the old position.
#include "book/book.h"
#include "eval/eval.h"
#include "search/search.h"

// Every set-up restores the lazy-exit margins; a clearing one (a new game)
// also reloads the book budget and empties the search tables.
void setup_position(int clear) {
    reset_lazy_margins();
    derive_position();
    if (clear) {
        BookProbesLeft = UseBook;
        clear_search_tables();
    }
}

// A position read from FEN or EPD text is set up as setup_position(0) does.
int parse_fen_epd(const char *text, EpdRecord *record) {
    if (!read_fen_epd(text, record)) return 0;
    reset_lazy_margins();
    return 1;
}
