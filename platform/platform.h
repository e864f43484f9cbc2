// Zorbel's thin layer over the operating system: clock, sleep, a
// non-blocking look at standard input, and the 15-bit pseudo-random
// generator the engine's callers scale by 32767.
#pragma once

#include <cstdint>

// Milliseconds from a monotonic clock; only differences are meaningful.
uint32_t tick_count_ms();

// The same clock in centiseconds, the engine's unit of time.
int32_t tick_count_cs();

// Sleep for the given number of milliseconds.
void sleep_ms(int ms);

// Nonzero when standard input has something waiting (for a pipe, a file or
// a terminal alike); end of input also counts as waiting so that a reader
// sees it at once. Never blocks and never changes the descriptor's mode.
int stdin_has_input();

// Reads up to max bytes from standard input without stdio buffering.
// Returns the number read, 0 at end of input, -1 on an error.
int read_stdin(char *buf, int max);

// Seeds the generator; every call of random15 after it is deterministic.
void seed_random15(uint32_t seed);

// The next pseudo-random value in 0..32767.
int random15();

// Largest value random15 returns.
constexpr int Random15Max = 32767;
