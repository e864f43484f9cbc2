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

// ---------------------------------------------------------------------------
// Used by the search's thinking code (root search, input poll, think and
// ponder steps); defined by the interface.
// ---------------------------------------------------------------------------
// Mode flags and clocks (centiseconds).
extern int32_t PonderOn;
extern int32_t XboardMode;
extern int32_t UciMode;
extern int32_t PostThinking;
extern int32_t AnalyzeMode;
extern int32_t IcsMode;
extern int32_t time_left;
extern int32_t OpponentTime;
extern int32_t mv_ctrl;
extern int32_t TimeIncrement;
// Settings (config.dat, UCI options).
extern int32_t PlayStyle;
extern int32_t ResignMargin;
extern int32_t DisplayMargin;  // 1/64 ply
extern int32_t MaxSearchDepth; // 1/64 ply
extern int32_t BookRandom;
extern int32_t BookWidth;
extern int32_t UseBook;
extern int32_t MultiPvLines;

// Input layer: raw bytes not yet taken as lines, the current line and the
// place where next_token continues in it.
constexpr int InputBufferSize = 4096;
extern char InputBuffer[InputBufferSize + 1];
extern int32_t InputLength;
extern char InputLine[InputBufferSize];
extern char *LineCursor;
extern char CommandWord[InputBufferSize];
// Reads whatever standard input holds without blocking; 1 when it read.
int fill_input_buffer();

// Console "tab": the board diagram (also printed by the self-check).
int cmd_tab(int words);

// xboard clock handlers, also served while thinking.
int cmd_time(int words);
int cmd_otim(int words);

// Think and ponder steps of the main loop (interface/think.cpp).
extern int32_t LastMoveFromBook; // book flag of the last think or ponder search
// Think step: when it is the engine's turn (force mode off) searches and
// plays; best receives the search's move. Returns 1 when the ponder step
// comes next, 0 when the loop goes straight to the read step.
int think_step(MoveWord *best);
// Ponder step: thinks on the predicted move during the opponent's turn.
void ponder_step(MoveWord *best);
