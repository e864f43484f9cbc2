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

void set_fen(const char *fen) {
    ASSERT_EQ(parse_fen_epd(fen, nullptr), 1) << fen;
}
