// Console commands: quit, take-back, position set-up from a FEN line or a
// file, the board diagram, the help text, a move in SAN and the position key.
#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "interface/interface.h"
#include "search/search.h"

// Longest FEN text that setboard takes from its line.
constexpr int MaxSetboardText = 255;
// loadfen line buffer: a line holds at most LoadfenLineSize - 1 characters.
constexpr int LoadfenLineSize = 256;

static constexpr const char *HelpLines[] = {
    "\nanalyze\t\t\tSearches with infinite time current position\n",
    "badmin\t\t\tSwitches to book administration mode\n",
    "egtbload\t\tLoads the endgame tablebases\n",
    "epd\t\t\tRun EPD Testsuite in batch\n",
    "eval\t\t\tPrint static evaluation for current position\n",
    "loadfen\t\t\tLoads FEN position from file\n",
    "perf\t\t\tRun move generator performance test\n",
    "perft\t\t\tCalculates legal moves up to a certain depth\n",
    "quies\t\t\tReturns the result and PV from a call to Quiesce\n",
    "quit\t\t\tQuits the program\n",
    "setboard\t\tLoads a FEN string\n",
    "tab\t\t\tDisplays board\n",
    "uci\t\t\tInitializes uci protocol mode\n",
    "undo\t\t\tTakes back one half move\n",
    "xboard\t\t\tInitializes xboard protocol mode\n\n",
};

static void after_position_load();
static int read_loadfen_line(FILE *file, char *line);

// Says goodbye and ends the program with status 1.
int cmd_quit(int) {
    print_and_log("\nBye!\n");
    quit_program();
}

// Takes back one half-move when there is one.
int cmd_undo(int) {
    if (Ply > 0) {
        undo_move();
        check_game_end(1);
    }
    return 1;
}

// What both position loaders do whether or not the text was a position:
// force mode, fresh clocks, zeroed search tables and the root list of the
// position (a search started later, as on "xboard", must not search the
// moves of the position before).
static void after_position_load() {
    ForceMode = 1;
    time_left = OpponentTime = BaseTime;
    clear_search_tables(ClearZero);
    check_game_end(0);
}

// Sets up the FEN that makes up the rest of the line; a text that is no FEN
// leaves the position as it was.
int cmd_setboard(int) {
    char rest[InputBufferSize];
    take_rest_of_line(rest);
    rest[MaxSetboardText] = '\0';
    if (!parse_fen_epd(rest, nullptr)) print_and_log("Not a FEN position\n");
    after_position_load();
    return 1;
}

// "perft N": counts the legal paths of N plies.
int cmd_perft(int) {
    next_token(CommandWord);
    run_perft(parse_int(CommandWord), 0);
    return 1;
}

// "perf": the generator speed test.
int cmd_perf(int) {
    run_speed_test();
    return 1;
}

// The board diagram, rank 8 at the top, black pieces marked with "*".
int cmd_tab(int) {
    print_board_diagram();
    return 1;
}

// Reads one line of at most LoadfenLineSize - 1 characters into line
// (carriage returns dropped) and returns 1; a longer line is reported, its
// first part kept, and -1 returned. At the end of the file nothing is read,
// line stays as it was and the result is 0.
static int read_loadfen_line(FILE *file, char *line) {
    int c = fgetc(file);
    if (c == EOF) return 0;
    int length = 0;
    for (; c != EOF && c != '\n'; c = fgetc(file)) {
        if (c == '\r') continue;
        if (length == LoadfenLineSize - 1) {
            // The reading stops here: a file without line feeds must not
            // be read to its end (it may have none).
            print_and_log("Error!!! (Line exceeds maximum legnth)\n");
            line[length] = '\0';
            return -1;
        }
        line[length++] = static_cast<char>(c);
    }
    line[length] = '\0';
    return 1;
}

// loadfen FILE N: sets up the position of the N-th line of FILE (its last
// line when it has fewer).
int cmd_loadfen(int words) {
    if (words != 3) {
        print_and_log("Numero incorrecto de argumentos\n");
        return 0;
    }
    char name[InputBufferSize];
    next_token(name);
    FILE *file = file_open_input_told(name);
    if (!file) {
        if (errno != EINVAL) fprintf(stderr, "No pude abrir fichero\n");
        return 0;
    }
    next_token(CommandWord);
    long wanted = strtol(CommandWord, nullptr, 10);
    char line[LoadfenLineSize] = "";
    for (long i = 0; i < wanted; ++i)
        if (read_loadfen_line(file, line) <= 0) break;
    fclose(file);
    parse_fen_epd(line, nullptr);
    after_position_load();
    return 1;
}

// The commands worth listing, one per line.
int cmd_help(int) {
    for (const char *line : HelpLines)
        print_and_log("%s", line);
    return 1;
}

// Writes a legal move, typed in any accepted form, in SAN.
int cmd_san(int) {
    char text[InputBufferSize];
    next_token(text);
    MoveWord move;
    if (!parse_move_text(text, &move)) return 1;
    char san[SanBufferSize];
    if (format_san_move(move, san) != 0) return 1;
    print_and_log("Tu jugada en notacion algebraica: ");
    print_and_log("%s\n", san);
    return 1;
}

// The position key in hexadecimal, on the screen only.
int cmd_hash(int) {
    printf("%" PRIX64 "\n", HashGlob);
    fflush(stdout);
    return 1;
}
