// The book-administration commands "import FILE [num1]
// [-1line|-beowulf|-fbk]" and "cap EPD_file": they read their line and hand
// the file to the importer of its kind. The importers play their lines over
// the user's game, which is put back afterwards; a .fbk move that is no
// legal move ends the program instead, after the importer has kept the
// records before it, showing the position it was read in.
#include <cstdio>
#include <cstring>

#include "book/book.h"
#include "interface/interface.h"

// Longest word of the command line, the file name included.
constexpr size_t MaxImportWord = 255;
constexpr int MaxImportWords = InputBufferSize / 2;

// What "import" reads.
enum ImportKind { ImportPgn, ImportOneLine, ImportBeowulf, ImportFbk };

// The user's game while an import plays its lines over it.
static SavedGame UserGame;

static int split_words(char *line, char **words);
static int no_book_open();

// Cuts line into its blank-separated words; their number, or -1 (with the
// message) when one is longer than a word may be.
static int split_words(char *line, char **words) {
    int count = 0;
    for (char *word = strtok(line, " "); word != nullptr; word = strtok(nullptr, " ")) {
        if (strlen(word) > MaxImportWord) {
            print_and_log("Error: a word of the command is longer than %zu characters\n",
                          MaxImportWord);
            return -1;
        }
        words[count++] = word;
    }
    return count;
}

// 1 when no book is open, after saying so.
static int no_book_open() {
    if (BookHandle != nullptr) return 0;
    print_and_log("No book is open.\n");
    return 1;
}

int book_cmd_import(int) {
    // 1. The rest of the line; its first word names the file.
    char line[InputBufferSize];
    char *words[MaxImportWords];
    take_rest_of_line(line);
    const int count = split_words(line, words);
    if (count < 0) return 1;
    if (count == 0) {
        fputs("Error: PGN file name required\n", stderr);
        return 1;
    }
    // 2. The kind and the ply limit, a later word winning.
    ImportKind kind = ImportPgn;
    int ply_limit = DefaultPlyLimit;
    for (int i = 1; i < count; i++) {
        if (strcmp(words[i], "-1line") == 0) {
            kind = ImportOneLine;
        } else if (strcmp(words[i], "-beowulf") == 0) {
            kind = ImportBeowulf;
        } else if (strcmp(words[i], "-fbk") == 0) {
            kind = ImportFbk;
        } else {
            ply_limit = parse_int(words[i]);
            print_and_log("maxply set to: %d\n", ply_limit);
        }
    }
    if (no_book_open()) return 1;
    // 3. The importer of the kind.
    save_game(&UserGame);
    switch (kind) {
    case ImportOneLine:
        import_one_line_games(BookHandle, words[0]);
        break;
    case ImportBeowulf:
        import_beowulf_book(BookHandle, words[0]);
        break;
    case ImportFbk:
        if (import_fbk_tree(BookHandle, words[0]) == ImportIllegalMove) {
            cmd_tab(1);
            print_and_log("\n");
            cmd_quit(1);
        }
        break;
    case ImportPgn:
        import_pgn_games(BookHandle, words[0], ply_limit);
        break;
    }
    restore_game(&UserGame);
    return 1;
}

int book_cmd_cap(int) {
    char line[InputBufferSize];
    char *words[MaxImportWords];
    take_rest_of_line(line);
    const int count = split_words(line, words);
    if (count <= 0 || no_book_open()) return 1;
    save_game(&UserGame);
    import_cap_epd(BookHandle, words[0]);
    restore_game(&UserGame);
    return 1;
}
