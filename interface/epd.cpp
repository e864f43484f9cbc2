// The EPD test-suite runner: searches every position of a suite for a fixed
// time, compares the choice with the bm moves, and writes the failures and
// the total to "fallos.epd".
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "book/book.h"
#include "eval/eval.h"
#include "interface/interface.h"
#include "search/search.h"

// A suite line holds at most this many characters (the buffer adds one).
constexpr int EpdLineSize = 512;
// Above this many seconds per problem the board is shown for each one.
constexpr int EpdDiagramSeconds = 10;
// The file of failed positions and the total.
constexpr const char *EpdFailuresFile = "fallos.epd";

// How reading one suite line ended.
enum EpdLineStatus { EpdLineRead, EpdLineEnd, EpdLineTooLong };

static EpdLineStatus read_suite_line(FILE *suite, char *line);
static void prepare_problem();
static int score_problem(EpdRecord *record, MoveWord engine_move);
static int run_problem(const char *line, int seconds, FILE *failures);

// Reads one suite line (carriage returns dropped) into a 512-byte buffer.
static EpdLineStatus read_suite_line(FILE *suite, char *line) {
    int n = 0;
    int c;
    while ((c = fgetc(suite)) != EOF && c != '\n') {
        if (c == '\r') continue;
        if (n == EpdLineSize - 1) {
            line[n] = '\0';
            return EpdLineTooLong;
        }
        line[n++] = static_cast<char>(c);
    }
    line[n] = '\0';
    return c == EOF && n == 0 ? EpdLineEnd : EpdLineRead;
}

// Fresh tables, no book, the pawn table of the position and its root list.
static void prepare_problem() {
    BookProbesLeft = 0;
    clear_search_tables(ClearZero);
    memset(Killers, 0, sizeof Killers);
    select_pawn_table();
    check_game_end(0);
}

// 1 when the engine's move has the from and to squares of a bm move; every
// bm move that differs is shown. Releases the record's move lists.
static int score_problem(EpdRecord *record, MoveWord engine_move) {
    int solved = 0;
    for (MoveNode *node = record->Bm; node != nullptr; node = node->Next) {
        MoveWord bm = node->Move;
        if (engine_move != 0 && move_from(bm) == move_from(engine_move) &&
            move_to(bm) == move_to(engine_move)) {
            solved = 1;
            continue;
        }
        print_and_log("La jugada correcta era: %c%c-%c%c\n", file_letter(move_from(bm)),
                      rank_digit(move_from(bm)), file_letter(move_to(bm)), rank_digit(move_to(bm)));
    }
    free_move_nodes(record->Bm);
    free_move_nodes(record->Pv);
    record->Bm = record->Pv = nullptr;
    return solved;
}

// Runs one suite line: -1 when its position cannot be read, else 1 when
// solved and 0 when not (the line then goes to the failures file).
static int run_problem(const char *line, int seconds, FILE *failures) {
    EpdRecord record = {0, 0, nullptr, nullptr};
    if (!parse_fen_epd(line, &record)) return -1;
    if (seconds > EpdDiagramSeconds) {
        cmd_tab(1);
        print_and_log("\n");
    }
    if (!verify_position(SideToMove)) {
        print_and_log("Error al inicializar posici\xF3n.\n");
        exit(1);
    }
    prepare_problem();
    // A mated or stalemated position has nothing to search: unsolved.
    MoveWord best = 0;
    PvLength[0] = 0;
    if (MoveListEnd[0] != MoveStack) {
        uint32_t budget = static_cast<uint32_t>(seconds) * 100u;
        search_root(&best, 1, budget, nullptr);
    }
    MoveWord engine_move = PvLength[0] > 0 ? Pv[0][0].Move : 0;
    int solved = score_problem(&record, engine_move);
    if (!solved) fprintf(failures, "%s\n", line);
    return solved;
}

// Runs a suite file: prompts for the time per problem, then every line.
int run_epd_suite(FILE *suite) {
    FILE *failures = fopen(EpdFailuresFile, "w");
    if (failures == nullptr) {
        print_and_log("error fopen");
        fclose(suite);
        exit(1);
    }
    print_and_log("Tiempo por problema (segs) ? ");
    char word[InputBufferSize];
    next_token(word);
    // Whole seconds, bounded so that the budget in centiseconds fits.
    long seconds = strtol(word, nullptr, 10);
    seconds = seconds < 0 ? 0 : (seconds > INT_MAX / 100 ? INT_MAX / 100 : seconds);
    PostThinking = 1;
    time_left = 0;
    print_and_log("CONTROL_IN %d\n", CONTROL_IN);
    print_and_log("\n");
    int problems = 0, solved = 0;
    char line[EpdLineSize];
    // A suite piped in with its answers runs to its end before the end of
    // the input ends the program.
    HoldEndOfInput = 1;
    for (;;) {
        EpdLineStatus status = read_suite_line(suite, line);
        if (status == EpdLineTooLong) print_and_log("Error!!! (Line exceeds maximum legnth)\n");
        if (status != EpdLineRead) break;
        // A command waiting here ends the run; the main loop reads it. One
        // that interrupted a problem's search has been taken from the input
        // already: it waits for the main loop after the run. Standard input
        // counts only once the batch file is used up.
        if (BatchFile == nullptr) {
            if (input_line_waiting()) break;
            fill_input_buffer();
        }
        int result = run_problem(line, static_cast<int>(seconds), failures);
        if (result < 0) continue;
        solved += result;
        ++problems;
        print_and_log("Voy por el problema %d. Resueltos:%4d\n", problems, solved);
    }
    HoldEndOfInput = 0;
    fprintf(failures, "\nTOTAL %d/%d.\n", solved, problems);
    fclose(suite);
    fclose(failures);
    ForceMode = 1;
    print_and_log("\n");
    return 1;
}

// "epd FILE": asks for the suite file (taken from the line when given) and
// runs it.
int cmd_epd(int) {
    print_and_log("Introduzca fichero a cargar: \n> ");
    char name[InputBufferSize];
    next_token(name);
    FILE *suite = file_open_input_told(name);
    if (suite == nullptr) {
        if (errno != EINVAL) print_and_log("No se encontro archivo %s\n", name);
        return 1;
    }
    return run_epd_suite(suite);
}
