// Shared set-up of the unit tests.
#pragma once

#include <string>

// Builds the start-up tables as the program does at start; the engine's
// reset_engine_state then puts back the rest before every test. Called once
// before any test runs.
void test_engine_init();

// Removes dir and everything in it (a failure of the calling test when it
// cannot).
void remove_tree(const std::string &dir);

// Sets up the position of a FEN line; fails the calling test when the line
// is refused.
void set_fen(const char *fen);
