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
[[gnu::weak]] DbHandle *BookHandle = nullptr;
[[gnu::weak]] void book_close(DbHandle *) {}

// xboard, UCI and EPD handlers and the xboard clocks (protocols).
[[gnu::weak]] int32_t mv_ctrl = 0;
[[gnu::weak]] int32_t BaseTime = 0;
[[gnu::weak]] int32_t TimeIncrement = 0;
[[gnu::weak]] int cmd_analyze(int) { return 0; }
[[gnu::weak]] int cmd_xboard(int) { return 0; }
[[gnu::weak]] int cmd_uci(int) { return 0; }
[[gnu::weak]] int cmd_epd(int) { return 0; }
[[gnu::weak]] int cmd_ping(int) { return 0; }
[[gnu::weak]] int cmd_new(int) { return 0; }
[[gnu::weak]] int cmd_level(int) { return 0; }
[[gnu::weak]] int cmd_hard(int) { return 0; }
[[gnu::weak]] int cmd_easy(int) { return 0; }
[[gnu::weak]] int cmd_post(int) { return 0; }
[[gnu::weak]] int cmd_nopost(int) { return 0; }
[[gnu::weak]] int cmd_force(int) { return 0; }
[[gnu::weak]] int cmd_white(int) { return 0; }
[[gnu::weak]] int cmd_black(int) { return 0; }
[[gnu::weak]] int cmd_time(int) { return 0; }
[[gnu::weak]] int cmd_otim(int) { return 0; }
[[gnu::weak]] int cmd_go(int) { return 0; }
[[gnu::weak]] int cmd_remove(int) { return 0; }
[[gnu::weak]] int cmd_result(int) { return 0; }
[[gnu::weak]] int cmd_edit(int) { return 0; }
[[gnu::weak]] int cmd_name(int) { return 0; }
[[gnu::weak]] int cmd_ics(int) { return 0; }
[[gnu::weak]] int cmd_xboard_perft(int) { return 0; }
[[gnu::weak]] int cmd_xboard_eval(int) { return 0; }
[[gnu::weak]] int uci_isready(int) { return 0; }
[[gnu::weak]] int uci_setoption(int) { return 0; }
[[gnu::weak]] int uci_position(int) { return 0; }
[[gnu::weak]] int uci_go(int) { return 0; }
[[gnu::weak]] int uci_stop(int) { return 0; }
