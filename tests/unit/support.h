// Shared set-up of the unit tests.
#pragma once

// Builds the start-up tables and sets up the start position, as the program
// does at start. Called once before any test runs.
void test_engine_init();

// Sets up the position of a FEN line; fails the calling test when the line
// is refused.
void set_fen(const char *fen);
