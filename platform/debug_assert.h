// ZORBEL_ASSERT(condition): the engine's invariant check. In a debug build
// (NDEBUG not defined, as in the sanitizer build) a false condition prints
// itself with its file and line to the error stream, flushes every output
// stream (the screen and the log keep what was printed before it) and
// aborts. In a release build the condition is compiled but never evaluated
// and leaves no code, so that an assert may call a costly check.
#pragma once

#include <cstdio>
#include <cstdlib>

// Reports a failed assert and aborts; the macro's slow path.
[[noreturn]] inline void assert_failed(const char *condition, const char *file, int line) {
    std::fflush(nullptr);
    std::fprintf(stderr, "%s:%d: assert failed: %s\n", file, line, condition);
    std::abort();
}

#ifdef NDEBUG
#define ZORBEL_ASSERT(condition) static_cast<void>(sizeof(!(condition)))
#else
#define ZORBEL_ASSERT(condition)                                                                   \
    (static_cast<bool>(condition) ? static_cast<void>(0)                                           \
                                  : assert_failed(#condition, __FILE__, __LINE__))
#endif
