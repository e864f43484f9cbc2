#include "tests/unit/support.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "board/board.h"
#include "interface/interface.h"

void test_engine_init() {
    // The search's poll serves the input, as at start-up.
    connect_input_poll();
    init_engine_tables();
}

void remove_tree(const std::string &dir) {
    const std::string command = "rm -rf '" + dir + "'";
    if (system(command.c_str()) != 0) ADD_FAILURE() << command;
}

void set_fen(const char *fen) {
    ASSERT_EQ(parse_fen_epd(fen, nullptr), 1) << fen;
}
