// Weak placeholders for routines whose subsystem has not landed yet, so that
// the program and the tests link while the subsystems are built in parallel.
// A real definition elsewhere always replaces these. This file is removed
// once every subsystem is in.
#include <cstdarg>
#include <cstdio>

#include "board/board.h"
#include "book/book.h"
#include "eval/eval.h"
#include "interface/interface.h"
#include "search/search.h"

// Opening book database (book).

// Root searches, time allocation, tablebase set-up (thinking), used by the
// protocols.
[[gnu::weak]] int32_t PonderHit = 0;
[[gnu::weak]] void search_root(MoveWord *best, int, uint32_t, int *bookflag) {
    *best = MoveListEnd[0] != MoveStack ? MoveStack[0].Move : 0;
    if (bookflag)
        *bookflag = 0;
}
[[gnu::weak]] void search_root_multipv(MoveWord *best, int, uint32_t, int) {
    *best = MoveListEnd[0] != MoveStack ? MoveStack[0].Move : 0;
}
[[gnu::weak]] uint32_t allocate_time(int, int, int clock, int) { return static_cast<uint32_t>(clock / 40); }
[[gnu::weak]] int egtb_init() { return 0; }
[[gnu::weak]] int egtb_resize_cache(int64_t) { return 1; }
// EPD move lists (board-text).
[[gnu::weak]] void free_move_nodes(MoveNode *list) {
    while (list != nullptr) {
        MoveNode *next = list->Next;
        delete list;
        list = next;
    }
}

// Learning from lost games (book).
