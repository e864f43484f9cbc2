// Program start-up in its fixed order and the command loop: the UCI branch,
// the think and ponder steps, and the read step that dispatches commands and
// plays moves typed for either side.
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "book/book.h"
#include "eval/eval.h"
#include "interface/interface.h"
#include "platform/platform.h"
#include "search/search.h"

int32_t ForceMode = 1;
int32_t EngineSide = Black;
int32_t PonderOn = 0;
int32_t XboardMode = 0;
int32_t OpponentTime = 0;
const char *Prompt = "Zorbel> ";

// The best move of a think search that input interrupted, and the position
// it belongs to: "?" plays it only there.
static MoveWord InterruptedBest = 0;
static uint64_t InterruptedKey = 0;

static void reset_search_flags();
static void run_uci_branch();
static void read_step();
static void handle_word(const char *word);
static void play_interrupted_best();
static int is_root_move(MoveWord move);
static int is_move_character(char c);

// The three hash tables, then the board's start-up tables; the program
// cannot run without them.
void init_engine_tables() {
    if (!alloc_trans_table() || !alloc_pawn_hash() || !alloc_eval_cache()) exit(1);
    init_board_tables();
}

// Start-up, in its fixed order.
void start_engine() {
    // 1. The book's random choice draws from this generator, seeded once,
    // differently for every start.
    seed_random15(process_random_seed());
    // 2. Prompt.
    Prompt = "Zorbel> ";
    // 3. Interrupt and termination are ignored; a closed output pipe must
    // not kill the process either (end of input then ends it with "quit").
    signal(SIGINT, SIG_IGN);
    signal(SIGTERM, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
    // 4. Unbuffered standard streams; a search reads the input through
    // the interface's poll step.
    setvbuf(stdout, nullptr, _IONBF, 0);
    setvbuf(stdin, nullptr, _IONBF, 0);
    connect_input_poll();
    // 5. Settings, log, batch file, PGN file.
    read_config_file();
    // 6. Transposition table, pawn hash, evaluation cache, then 7. the
    // start-up tables of the board.
    init_engine_tables();
    // 8. Initial position, search tables cleared, then 9. clocks and mode
    // flags: the engine waits until told to move.
    reset_session_state();
}

// The search's flags of a program just started: no search under way or
// stopped, nothing pondered, no fixed budget. (They are the search's, and
// set here as the interface sets them between searches.)
static void reset_search_flags() {
    PostThinking = 1;
    AnalyzeMode = 0;
    SearchAbort = SearchRunning;
    Pondering = PonderHit = InputInterrupted = 0;
    PonderMove = 0;
    FixedBudget = 0;
}

// What start-up sets after its tables, in its order.
void reset_session_state() {
    // 1. The initial position, search tables cleared, and the evaluation's
    // choices for it.
    write_start_position();
    setup_position(1);
    reset_eval_choices();
    // 2. Clocks and mode flags: no time control, the engine waits until
    // told to move, in the console's dialect.
    mv_ctrl = BaseTime = TimeIncrement = 0;
    OpponentTime = time_left = BaseTime;
    ForceMode = 1;
    EngineSide = Black;
    PonderOn = 0;
    XboardMode = 0;
    ActiveCommandTable = &ConsoleCommands;
    Prompt = "Zorbel> ";
    reset_output_mode();
    // 3. No search under way, and no input read.
    reset_search_flags();
    reset_input();
}

// A program just started without a settings file.
void reset_engine_state() {
    set_default_settings();
    if (TransTableEntries != HashSize) alloc_trans_table();
    reset_session_state();
}

// UCI mode: words are dispatched from the current table, unknown ones
// dropped without a word.
static void run_uci_branch() {
    while (UciMode) {
        next_token(CommandWord);
        if (CommandWord[0] == '\0') continue;
        CommandHandler handler = find_command(ActiveCommandTable, CommandWord);
        if (handler) handler(line_word_count());
    }
}

// Whether move is in the legal move list of the current position (rebuilt
// here, so it does not matter what changed the position since).
static int is_root_move(MoveWord move) {
    check_game_end(0);
    for (const MoveListEntry *entry = MoveStack; entry < MoveListEnd[0]; ++entry)
        if (entry->Move == move) return 1;
    return 0;
}

// "?" after a think search that input interrupted plays the best move found
// so far; at any other time it is ignored.
static void play_interrupted_best() {
    MoveWord best = InterruptedBest;
    InterruptedBest = 0;
    if (!best || InterruptedKey != HashGlob || !is_root_move(best)) return;
    print_and_log("move ");
    print_move_coord(best);
    print_and_log("\n");
    play_move(best, LastMoveFromBook);
}

// Letters, digits and signs that a move in coordinates or SAN is written with.
static int is_move_character(char c) {
    return (c >= 'a' && c <= 'h') || (c >= '1' && c <= '8') ||
           (c != '\0' && strchr("KQRBNqrbnx-=+#", c) != nullptr);
}

// 1 when the word is written like a move, legal or not: castling, or move
// characters around a square. Interfaces read "Illegal move" as the refusal
// of the move they sent, so only such words are answered with it.
int is_move_shaped(const char *word) {
    static constexpr const char *Castling[] = {"O-O", "O-O-O", "0-0", "0-0-0"};
    for (const char *form : Castling) {
        size_t length = strlen(form);
        if (!strncmp(word, form, length) &&
            (word[length] == '\0' || (strchr("+#", word[length]) && word[length + 1] == '\0')))
            return 1;
    }
    int square = 0;
    for (const char *c = word; *c != '\0'; ++c) {
        if (!is_move_character(*c)) return 0;
        if (*c >= 'a' && *c <= 'h' && c[1] >= '1' && c[1] <= '8') square = 1;
    }
    return square;
}

// Answers a word that is neither a command nor a playable move, and drops
// the rest of its line: after a slip, the words that follow it were meant
// for what the slip did not do. Under xboard a word that is no move at all
// is an unknown command.
void reject_word(const char *word) {
    if (XboardMode && !UciMode && !is_move_shaped(word))
        print_and_log("Error (unknown command): %s\n", word);
    else
        print_and_log("Illegal move: %s\n", word);
    take_rest_of_line(nullptr);
}

// One word of the read step: "?", a command of the current table, a move
// for the side to move, or an illegal move.
static void handle_word(const char *word) {
    if (word[0] == '\0') return;
    if (word[0] == '?') {
        play_interrupted_best();
        return;
    }
    if (dispatch_command(word)) return;
    if (SideToMove != EngineSide || ForceMode) {
        // The parser edits its text: it gets a copy.
        char text[InputBufferSize];
        strcpy(text, word);
        MoveWord move;
        if (parse_move_text(text, &move)) {
            play_move(move, 0);
            return;
        }
    }
    reject_word(word);
}

// Reads and handles words while complete lines are waiting.
static void read_step() {
    for (;;) {
        if (!XboardMode) print_and_log("\r%s", Prompt);
        next_token(CommandWord);
        handle_word(CommandWord);
        if (UciMode) return;
        if (!input_line_waiting()) break;
    }
    fill_input_buffer();
}

// Each turn: UCI branch, think step, ponder step, read step.
void run_main_loop() {
    for (;;) {
        // A. UCI branch.
        run_uci_branch();
        // B. Think step, then C. ponder step.
        MoveWord best = 0;
        InterruptedBest = 0;
        if (think_step(&best)) {
            MoveWord pondered = 0;
            ponder_step(&pondered);
        } else if (best && SearchAbort == SearchInterrupted) {
            InterruptedBest = best;
            InterruptedKey = HashGlob;
        }
        // D. Read step.
        read_step();
    }
}

// Releases what the program holds and ends it with status 1.
void quit_program() {
    if (BookHandle) {
        book_close(BookHandle);
        BookHandle = nullptr;
    }
    free_trans_table();
    free_pawn_hash();
    free_eval_cache();
    if (LogFile) {
        fclose(LogFile);
        LogFile = nullptr;
    }
    if (PgnFile) {
        fclose(PgnFile);
        PgnFile = nullptr;
    }
    exit(1);
}
