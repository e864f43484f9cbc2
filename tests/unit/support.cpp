#include "tests/unit/support.h"

#include <gtest/gtest.h>

#include "board/board.h"
#include "eval/eval.h"
#include "interface/interface.h"
#include "search/search.h"

void test_engine_init() {
    // Interface: the search's poll serves the input, as at start-up.
    connect_input_poll();
    // Search: the transposition table, allocated before the first set-up.
    alloc_trans_table();
    // Evaluation: the pawn hash and the evaluation cache at their set sizes.
    alloc_pawn_hash();
    alloc_eval_cache();
    // Board: start-up tables, then the start position with clean tables.
    init_board_tables();
    write_start_position();
    setup_position(1);
}

void reset_engine_state() {
    // Settings, and the ones the settings file cannot give.
    set_default_settings();
    MultiPvLines = 1;
    if (TransTableEntries != HashSize) alloc_trans_table();
    // Mode flags and clocks.
    ForceMode = 1;
    EngineSide = Black;
    PonderOn = 0;
    XboardMode = 0;
    PostThinking = 1;
    AnalyzeMode = 0;
    IcsMode = 0;
    time_left = OpponentTime = 0;
    mv_ctrl = 0;
    BaseTime = 0;
    TimeIncrement = 0;
    ActiveCommandTable = &ConsoleCommands;
    Prompt = "Zorbel> ";
    // Search flags and the input.
    SearchAbort = SearchRunning;
    Pondering = PonderHit = InputInterrupted = 0;
    PonderMove = 0;
    FixedBudget = 0;
    reset_input();
    // The start position, tables cleared, and the evaluation's choices of
    // a fresh program (the pawn table of the start position).
    write_start_position();
    setup_position(1);
    select_pawn_table();
    RootSide = White;
    StyleMask = 0;
}

void set_fen(const char *fen) {
    ASSERT_EQ(parse_fen_epd(fen, nullptr), 1) << fen;
}
