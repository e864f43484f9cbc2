// Output: printf-style text formatted once, the same bytes going to the
// screen and the log; in ICS mode say's lines are also kibitzed.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"

// Formatted output up to this size needs no heap buffer.
constexpr int FormatBufferSize = 4096;
constexpr int KibitzBufferSize = 4096;

FILE *LogFile = nullptr;
int32_t IcsMode = 0;

static char KibitzBuffer[KibitzBufferSize];
static int KibitzLength = 0;

static void write_text(const char *text, size_t length, int to_screen, int to_log);
static void vwrite_formatted(int to_screen, int to_log, int to_kibitz, const char *format,
                             va_list args);
static void feed_kibitz(const char *text, size_t length);

// Writes the bytes to standard output and/or the log, flushing each; write
// errors are ignored.
static void write_text(const char *text, size_t length, int to_screen, int to_log) {
    if (to_screen) {
        fwrite(text, 1, length, stdout);
        fflush(stdout);
    }
    if (to_log && LogFile) {
        fwrite(text, 1, length, LogFile);
        fflush(LogFile);
    }
}

// Formats once and sends the same bytes to every destination asked for.
static void vwrite_formatted(int to_screen, int to_log, int to_kibitz, const char *format,
                             va_list args) {
    char local[FormatBufferSize];
    va_list again;
    va_copy(again, args);
    int needed = vsnprintf(local, sizeof local, format, args);
    if (needed < 0) {
        va_end(again);
        return;
    }
    char *text = local;
    if (static_cast<size_t>(needed) >= sizeof local) {
        text = static_cast<char *>(malloc(static_cast<size_t>(needed) + 1));
        if (!text) {
            va_end(again);
            return;
        }
        vsnprintf(text, static_cast<size_t>(needed) + 1, format, again);
    }
    va_end(again);
    write_text(text, static_cast<size_t>(needed), to_screen, to_log);
    if (to_kibitz) feed_kibitz(text, static_cast<size_t>(needed));
    if (text != local) free(text);
}

// Collects say's text in ICS mode and sends each completed line as a kibitz;
// a line that would overflow the buffer is sent as far as it got.
static void feed_kibitz(const char *text, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        KibitzBuffer[KibitzLength++] = text[i];
        int full = KibitzLength == KibitzBufferSize - 2;
        if (text[i] != '\n' && !full) continue;
        if (full && text[i] != '\n') KibitzBuffer[KibitzLength++] = '\n';
        KibitzBuffer[KibitzLength] = '\0';
        print_and_log("tellics kibitz %s", KibitzBuffer);
        KibitzLength = 0;
    }
    fflush(stdout);
}

// printf-style output to the screen and the log.
void print_and_log(const char *format, ...) {
    va_list args;
    va_start(args, format);
    vwrite_formatted(1, 1, 0, format, args);
    va_end(args);
}

void reset_output_mode() {
    IcsMode = 0;
}

// As print_and_log; in ICS mode the text also goes into the kibitz line.
void say(const char *format, ...) {
    va_list args;
    va_start(args, format);
    vwrite_formatted(1, 1, IcsMode, format, args);
    va_end(args);
}

// printf-style output to the log only.
void log_printf(const char *format, ...) {
    if (!LogFile) return;
    va_list args;
    va_start(args, format);
    vwrite_formatted(0, 1, 0, format, args);
    va_end(args);
}
