#include "tests/unit/support.h"

#include <gtest/gtest.h>

#include "board/board.h"

void test_engine_init() {}

void set_fen(const char *fen) { ASSERT_EQ(parse_fen_epd(fen, nullptr), 1) << fen; }
