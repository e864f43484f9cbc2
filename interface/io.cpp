// Input: command lines from the batch file and standard input, handed out
// word by word.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "interface/interface.h"
#include "platform/platform.h"

// Pause between looks at standard input while a line is awaited.
constexpr int InputWaitMs = 10;
// The line that end of input reads as.
constexpr const char *EndOfInputLine = "quit\n";

char InputBuffer[InputBufferSize + 1];
int32_t InputLength = 0;
char InputLine[InputBufferSize];
char *LineCursor = InputLine;
char CommandWord[InputBufferSize];
int32_t WaitingForInput = 0;
int32_t HoldEndOfInput = 0;
FILE *BatchFile = nullptr;

static int InputClosed = 0;    // end of standard input (or a hard read error) was seen
static int QuitLineGiven = 0;  // the end-of-input "quit" line has been queued
static int DiscardingLine = 0; // the rest of an overlong line is being dropped

static void take_read_bytes(int count);
static void cut_overlong_line();
static void queue_end_of_input();
static void take_batch_line();
static void take_stdin_line();
static void take_new_line();
static char *skip_blanks(char *p);

// Nonzero when standard input has something waiting; end of input counts.
int input_available() {
    return InputClosed ? 1 : stdin_has_input();
}

// 1 when a complete line waits in InputBuffer.
int input_line_waiting() {
    return memchr(InputBuffer, '\n', static_cast<size_t>(InputLength)) != nullptr;
}

// Reads whatever standard input holds (blocking only while a line is
// awaited); after end of input queues the "quit" line once.
int fill_input_buffer() {
    if (!WaitingForInput && !input_available()) return 0;
    int room = InputBufferSize - InputLength;
    if (!InputClosed && room > 0) {
        int count = read_stdin(InputBuffer + InputLength, room);
        if (count > 0)
            take_read_bytes(count);
        else if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            InputClosed = 1;
    }
    cut_overlong_line();
    if (InputClosed) queue_end_of_input();
    InputBuffer[InputLength] = '\0';
    return 1;
}

// Keeps the bytes just read after InputLength, dropping NUL bytes and the
// rest of a line that was cut.
static void take_read_bytes(int count) {
    char *src = InputBuffer + InputLength;
    char *end = src + count;
    char *dst = src;
    for (; src < end; ++src) {
        if (DiscardingLine) {
            if (*src == '\n') DiscardingLine = 0;
            continue;
        }
        if (*src != '\0') *dst++ = *src;
    }
    InputLength = static_cast<int32_t>(dst - InputBuffer);
}

// A line that fills the buffer without a line feed is ended at MaxInputLine
// characters; what follows up to its line feed is dropped as it arrives.
static void cut_overlong_line() {
    if (InputLength < MaxInputLine || input_line_waiting()) return;
    InputLength = MaxInputLine;
    InputBuffer[InputLength++] = '\n';
    DiscardingLine = 1;
}

// After end of input: a last line without its line feed is completed, then
// one "quit" line follows, so that the program ends the way "quit" ends it.
// While the end is held back the "quit" comes only to a reader that waits
// for a line, never to a poll.
static void queue_end_of_input() {
    if (input_line_waiting()) return;
    if (InputLength > 0) {
        InputBuffer[InputLength++] = '\n';
        return;
    }
    if (QuitLineGiven || (HoldEndOfInput && !WaitingForInput)) return;
    size_t length = strlen(EndOfInputLine);
    memcpy(InputBuffer, EndOfInputLine, length);
    InputLength = static_cast<int32_t>(length);
    QuitLineGiven = 1;
}

// Takes the next batch-file line (or a MaxInputLine piece of a longer one)
// into InputLine; at the end of the file closes it.
static void take_batch_line() {
    if (!fgets(InputLine, InputBufferSize, BatchFile)) {
        fclose(BatchFile);
        BatchFile = nullptr;
        return;
    }
    size_t length = strlen(InputLine);
    if (length > 0 && InputLine[length - 1] == '\n') {
        InputLine[--length] = '\0';
        if (length > 0 && InputLine[length - 1] == '\r') InputLine[--length] = '\0';
    }
}

// Waits for a complete standard-input line and moves it into InputLine
// without its line end. Once input has ended and its "quit" line has been
// read, a further request ends the program.
static void take_stdin_line() {
    while (!input_line_waiting()) {
        if (InputClosed && QuitLineGiven) cmd_quit(1);
        WaitingForInput = 1;
        fill_input_buffer();
        if (!input_line_waiting()) sleep_ms(InputWaitMs);
    }
    WaitingForInput = 0;
    char *lf = static_cast<char *>(memchr(InputBuffer, '\n', static_cast<size_t>(InputLength)));
    size_t taken = static_cast<size_t>(lf - InputBuffer);
    size_t length = taken;
    if (length > 0 && InputBuffer[length - 1] == '\r') --length;
    memcpy(InputLine, InputBuffer, length);
    InputLine[length] = '\0';
    InputLength -= static_cast<int32_t>(taken + 1);
    memmove(InputBuffer, lf + 1, static_cast<size_t>(InputLength));
    InputBuffer[InputLength] = '\0';
}

// Makes the next line current, from the batch file while it lasts, and logs it.
static void take_new_line() {
    InputLine[0] = '\0';
    if (BatchFile) take_batch_line();
    if (!BatchFile) take_stdin_line();
    LineCursor = InputLine;
    log_printf("%s\n", InputLine);
}

// First character at or after p that is not a blank.
static char *skip_blanks(char *p) {
    while (*p == ' ')
        ++p;
    return p;
}

// Copies the next word into dest; only the blank separates words.
void next_token(char *dest) {
    char *p = skip_blanks(LineCursor);
    if (*p == '\0') {
        take_new_line();
        p = skip_blanks(InputLine);
    }
    char *end = p;
    while (*end != '\0' && *end != ' ')
        ++end;
    size_t length = static_cast<size_t>(end - p);
    memcpy(dest, p, length);
    dest[length] = '\0';
    LineCursor = end;
}

// Counts the words of the whole current line.
int line_word_count() {
    int count = 0;
    for (char *p = skip_blanks(InputLine); *p != '\0'; p = skip_blanks(p)) {
        ++count;
        while (*p != '\0' && *p != ' ')
            ++p;
    }
    return count;
}

// Consumes the rest of the current line, copying it into dest when given.
void take_rest_of_line(char *dest) {
    size_t length = strlen(LineCursor);
    if (dest) {
        memmove(dest, LineCursor, length);
        dest[length] = '\0';
    }
    LineCursor += length;
}

// Empties the current line and drops every byte already typed, without
// waiting for more. An end of input met here still ends the program at the
// next read, as "quit" does.
void discard_pending_input() {
    InputLine[0] = '\0';
    LineCursor = InputLine;
    while (!InputClosed && fill_input_buffer()) {
        InputLength = 0;
        InputBuffer[0] = '\0';
    }
    InputLength = 0;
    InputBuffer[0] = '\0';
    if (InputClosed) QuitLineGiven = 1;
}

// 1 once input has ended and its "quit" line has been handed out.
int input_ended() {
    return InputClosed && QuitLineGiven && !input_line_waiting();
}

// Forgets all input state (tests feed input through a pipe of their own).
void reset_input() {
    InputLength = 0;
    InputBuffer[0] = '\0';
    InputLine[0] = '\0';
    LineCursor = InputLine;
    WaitingForInput = 0;
    HoldEndOfInput = 0;
    InputClosed = 0;
    QuitLineGiven = 0;
    DiscardingLine = 0;
}
