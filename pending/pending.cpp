// Weak placeholders for routines whose subsystem has not landed yet, so that
// the program and the tests link while the subsystems are built in parallel.
// A real definition elsewhere always replaces these. This file is removed
// once every subsystem is in.
#include "board/board.h"
#include "book/book.h"
#include "eval/eval.h"
#include "interface/interface.h"
#include "search/search.h"

[[gnu::weak]] int parse_fen_epd(const char *, EpdRecord *) { return 0; }
