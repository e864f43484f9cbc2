// Shared set-up of the unit tests.
#pragma once

// Builds the start-up tables and sets up the start position, as the program
// does at start. Called once before any test runs.
void test_engine_init();

// Puts back what start-up leaves and a test may change: every setting at
// its default, the mode flags, clocks and search flags as at start, no
// input, the console's command table and the start position with clean
// tables. Run before every test, so that a test that fails before it
// restores what it changed does not leave it to the next one.
void reset_engine_state();

// Sets up the position of a FEN line; fails the calling test when the line
// is refused.
void set_fen(const char *fen);
