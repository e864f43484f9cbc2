// Command interface: start-up, main loop, input and output, config.dat,
// command tables and handlers for console, xboard and UCI, PGN writer, EPD
// runner.
#pragma once

#include <cstdint>
#include <cstdio>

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
