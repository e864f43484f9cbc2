// Command interface: start-up, main loop, input and output, config.dat,
// command tables and handlers for console, xboard and UCI, PGN writer, EPD
// runner.
#pragma once

#include <cstdint>
#include <cstdio>

#include "board/board.h"

extern int32_t ForceMode;
extern int32_t EngineSide;

// printf-style output to the screen and, when open, the log.
void print_and_log(const char *format, ...) __attribute__((format(printf, 1, 2)));
// As print_and_log, and in ICS mode also feeds the kibitz line.
void say(const char *format, ...) __attribute__((format(printf, 1, 2)));
// printf-style output to the log only.
void log_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Copies the next word of the current input line into dest.
void next_token(char *dest);

// Settings read by the search (defined by the settings reader).
extern uint32_t HashSize; // transposition-table entries (HASH_SIZE)
extern int32_t CoordMode; // print moves in coordinates (COORD_MODE)

// Output routine handed to print_move_short: print_and_log or say.
using OutputRoutine = void (*)(const char *format, ...);
// Prints a move in coordinates ("e2e4 ", "e7e8q ") through print_and_log.
void print_move_coord(MoveWord move);
// Prints a move in the short form ("Cg1-f3 ", "e4 ", "O-O ") through out,
// piece being the code of the moving piece.
void print_move_short(MoveWord move, int piece, OutputRoutine out);
