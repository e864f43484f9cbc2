// POSIX implementation of the OS layer.
#include "platform/platform.h"

#include <cerrno>
#include <ctime>
#include <poll.h>
#include <unistd.h>

static uint32_t RandomState = 1;

// Milliseconds of the monotonic clock since the first call, so that the
// 32-bit stamps start small whatever the machine's uptime.
static uint64_t monotonic_ms() {
    static const uint64_t Start = [] {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    }();
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u - Start;
}

uint32_t tick_count_ms() { return static_cast<uint32_t>(monotonic_ms()); }

// Centisecond stamps count from the first call too: differences stay exact
// for 248 days of running, not only until the uptime passes a mask.
int32_t tick_count_cs() { return static_cast<int32_t>(monotonic_ms() / 10); }

void sleep_ms(int ms) {
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
    }
}

int stdin_has_input() {
    pollfd pfd{0, POLLIN, 0};
    int r = poll(&pfd, 1, 0);
    if (r <= 0)
        return 0;
    return (pfd.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) ? 1 : 0;
}

int read_stdin(char *buf, int max) {
    for (;;) {
        ssize_t n = read(0, buf, static_cast<size_t>(max));
        if (n >= 0)
            return static_cast<int>(n);
        if (errno != EINTR)
            return -1;
    }
}

// The linear congruential generator of the classic C runtimes: the same
// 15-bit range its callers were tuned for.
void seed_random15(uint32_t seed) { RandomState = seed; }

int random15() {
    RandomState = RandomState * 214013u + 2531011u;
    return static_cast<int>((RandomState >> 16) & 0x7fff);
}
