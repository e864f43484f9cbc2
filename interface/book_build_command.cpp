// The book-administration command "build PGN_file [num1] [w num2]": reads
// its line and builds the open book anew from the PGN file, with the ply
// limit num1 (25) and the culling percentage num2 (20).
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "book/book.h"
#include "interface/interface.h"

// Longest word of the command line, the file name included.
constexpr size_t MaxBuildWord = 255;

// The user's game while the build plays the collection's games over it.
static SavedGame UserGame;

static char *next_word(char **cursor, size_t *length);
static int read_number(const char *word);

// The next blank-separated word at *cursor, ended in place; none at the end
// of the line.
static char *next_word(char **cursor, size_t *length) {
    char *p = *cursor;
    while (*p == ' ')
        p++;
    if (*p == 0) return nullptr;
    char *word = p;
    while (*p != 0 && *p != ' ')
        p++;
    *length = static_cast<size_t>(p - word);
    if (*p != 0) *p++ = 0;
    *cursor = p;
    return word;
}

// A number as the runtime's integer conversion reads it: leading digits
// with an optional sign, 0 for a word that is no number; held to int.
static int read_number(const char *word) {
    long value = std::strtol(word, nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

int book_cmd_build(int) {
    // 1. The rest of the line; its first word names the PGN file.
    char line[InputBufferSize];
    take_rest_of_line(line);
    char *cursor = line;
    size_t length = 0;
    char *name = next_word(&cursor, &length);
    if (name == nullptr) {
        fputs("Error: PGN file name required\n", stderr);
        return 1;
    }
    // 2. The options in any order, a later word winning.
    int ply_limit = DefaultPlyLimit, percent = DefaultWinPercent;
    int too_long = length > MaxBuildWord;
    while (char *word = next_word(&cursor, &length)) {
        too_long |= length > MaxBuildWord;
        if (std::strcmp(word, "w") != 0) {
            ply_limit = read_number(word);
        } else if (char *value = next_word(&cursor, &length)) {
            too_long |= length > MaxBuildWord;
            percent = read_number(value);
        }
    }
    if (too_long) {
        print_and_log("Error: a word of the command is longer than %zu characters\n", MaxBuildWord);
        return 1;
    }
    // 3. The settings, then the build.
    print_and_log("maxply: %d, wpct: %d\n", ply_limit, percent);
    if (BookHandle == nullptr) {
        print_and_log("Error: no book is open\n");
        return 1;
    }
    save_game(&UserGame);
    book_build(BookHandle, name, ply_limit, percent);
    restore_game(&UserGame);
    return 1;
}
