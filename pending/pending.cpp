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

[[gnu::weak]] int parse_fen_epd(const char *, EpdRecord *) { return 0; }

// Settings and output (interface).
[[gnu::weak]] uint32_t HashSize = 0x80000;
[[gnu::weak]] int32_t CoordMode = 0;
[[gnu::weak]] void print_move_coord(MoveWord) {}
[[gnu::weak]] void print_move_short(MoveWord, int, OutputRoutine) {}

// Evaluation.
[[gnu::weak]] int evaluate(int, int) { return 0; }
[[gnu::weak]] int select_pawn_table() { return 0; }
[[gnu::weak]] void clear_pawn_hash() {}
[[gnu::weak]] void clear_eval_cache() {}
[[gnu::weak]] int32_t MaxPosB = 100;
[[gnu::weak]] int32_t MaxPosN = 100;
[[gnu::weak]] int32_t RootSide = 1;
[[gnu::weak]] int32_t StyleMask = 0;

// Root search, input poll and tablebases (thinking).
[[gnu::weak]] int32_t IterationDepth = 0;
[[gnu::weak]] int32_t IterationPly = 0;
[[gnu::weak]] uint64_t NextPoll = ~uint64_t{0};
[[gnu::weak]] int32_t EgtbMaxPieces = 0;
[[gnu::weak]] void poll_input(int) {}
[[gnu::weak]] int egtb_probe(int) { return -1; }

// Opening book.
[[gnu::weak]] int32_t BookProbesLeft = 0;

// Needed by the board core (perft, set-up, self-check).
[[gnu::weak]] int32_t UseBook = 3;
[[gnu::weak]] char CommandWord[InputBufferSize];
[[gnu::weak]] void print_and_log(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
}
[[gnu::weak]] void next_token(char *dest) { dest[0] = '\0'; }
[[gnu::weak]] int cmd_tab(int) { return 1; }
[[gnu::weak]] void clear_search_tables(int) {}
[[gnu::weak]] void check_game_end(int) {}
[[gnu::weak]] int append_fen_to_file(const char *) { return 0; }
