// Command interface: start-up, main loop, input and output, config.dat,
// command tables and handlers for console, xboard and UCI, PGN writer, EPD
// runner.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "board/board.h"

// ---------------------------------------------------------------------------
// Program version and fixed texts
// ---------------------------------------------------------------------------
constexpr const char *ProgramName = "Zorbel";
constexpr const char *ProgramVersion = "1.59";

// ---------------------------------------------------------------------------
// Settings (config.cpp). Defaults are in place before read_config_file runs,
// so that tests and tools that never read a settings file see them too. The
// reader also sets EgtbPath, EgtbCacheSize and CONTROL_IN (search/search.h)
// and BookFile and UseBook (book/book.h).
// ---------------------------------------------------------------------------
extern uint32_t HashSize;      // transposition entries (16 bytes), a power of two >= 2
extern uint32_t PawnHashSize;  // pawn-hash entries (24 bytes), a power of two >= 1
extern uint32_t ECacheSize;    // evaluation-cache entries (16 bytes), a power of two >= 1
extern int32_t PlayStyle;      // 0 solid, 1 normal, 2 aggressive
extern int32_t ResignMargin;   // centipawns
extern int32_t BookRandom;     // pick book moves at random by weight
extern int32_t DisplayMargin;  // 1/64 ply: depth from which thinking lines are shown
extern int32_t CoordMode;      // moves shown in coordinates instead of the short form
extern int32_t BookWidth;      // book moves considered (255 all)
extern int32_t BookLearn;      // learn from lost games
extern int32_t MaxSearchDepth; // 1/64 ply
extern int32_t MultiPvLines;   // principal variations of the UCI search (1 at start)
extern FILE *PgnFile;          // "zorbel.pgn", opened for appending when config.dat exists

// Entry sizes of the three hash tables, in bytes.
constexpr uint32_t TransEntryBytes = 16;
constexpr uint32_t PawnHashEntryBytes = 24;
constexpr uint32_t ECacheEntryBytes = 16;

// Sets every setting to its default (also the ones without a key).
void set_default_settings();
// Defaults, banner, config.dat, summary, book check and PGN file.
void read_config_file();
// Reads settings lines from an open file until its end or an overlong line;
// returns 0 after an overlong line, else 1.
int read_settings_lines(FILE *file);
// Applies one key and its value word (empty when the line had none).
void apply_setting(const char *key, const char *value);
// Entries of a table from a size word ("32", "32M", "512K", "15B"):
// rounded down to a power of two, at least minimum, at most what fits the
// byte limit of a table.
uint32_t table_entries(const char *value, uint32_t entry_bytes, uint32_t minimum);
// The runtime's integer conversion of a command argument or setting (leading
// digits, optional sign, 0 for no number), saturated to the int range.
int32_t parse_int(const char *text);
// The summary of the main settings, as printed after reading config.dat.
void print_settings_summary();

// ---------------------------------------------------------------------------
// Mode flags and clocks (loop.cpp)
// ---------------------------------------------------------------------------
extern int32_t ForceMode;    // the engine does not move by itself
extern int32_t EngineSide;   // side the engine plays, 1 white, 0 black
extern int32_t PonderOn;     // pondering allowed
extern int32_t XboardMode;   // no prompt is printed
extern int32_t UciMode;      // the loop only reads and dispatches
extern int32_t PostThinking; // thinking lines shown
extern int32_t AnalyzeMode;  // analyze mode running
extern int32_t time_left;    // engine's clock, centiseconds, 0 no clock
extern int32_t OpponentTime; // opponent's clock, centiseconds
extern const char *Prompt;   // "Zorbel> " or "book-admin> "

// Start-up in its fixed order: seed, prompt, signals, streams, settings,
// hash tables, board tables, initial position, mode flags.
void start_engine();
// The command loop; never returns (the program ends through cmd_quit).
[[noreturn]] void run_main_loop();
// Frees the three hash tables (the ones allocated), closes the play-time
// book, the log and the PGN file, and ends the process with status 1.
[[noreturn]] void quit_program();

// ---------------------------------------------------------------------------
// xboard clocks and names (xboard.cpp)
// ---------------------------------------------------------------------------
extern int32_t mv_ctrl;       // moves per time control, 0 the whole game
extern int32_t BaseTime;      // centiseconds of the control's base
extern int32_t TimeIncrement; // centiseconds added per move
extern char EngineName[256];
extern char OpponentName[256];
extern char IcsHost[256];
extern const char *const StyleNames[3];

// ---------------------------------------------------------------------------
// Thinking and pondering in the main loop (think.cpp)
// ---------------------------------------------------------------------------
// PonderMove, PonderMovePiece and PonderHit are declared in search/search.h.
// 16 when the last think or ponder search chose a book move among several.
extern int32_t LastMoveFromBook;

// Think step: when force mode is off and the engine is to move, searches and
// plays (or resigns); best receives the search's best move. Returns 1 when
// the loop goes on with the ponder step, 0 when it goes straight to reading.
int think_step(MoveWord *best);
// Ponder step: when allowed, ponders on the predicted move and plays the
// search's move on a ponder hit; best receives the search's best move.
void ponder_step(MoveWord *best);

// ---------------------------------------------------------------------------
// Input (io.cpp)
// ---------------------------------------------------------------------------
// Raw standard input waits in InputBuffer until a line feed completes a line;
// the current line is in InputLine and LineCursor is where the next word is
// looked for. Lines are cut at MaxInputLine characters.
constexpr int InputBufferSize = 4096;
constexpr int MaxInputLine = InputBufferSize - 1;
extern char InputBuffer[InputBufferSize + 1];
extern int32_t InputLength;
extern char InputLine[InputBufferSize];
extern char *LineCursor;
extern char CommandWord[InputBufferSize]; // word buffer of the dispatchers and the poll
extern int32_t WaitingForInput;
// While set, the end of standard input is not yet read as "quit" by the
// input poll: a suite fed through a pipe runs to its end first.
extern int32_t HoldEndOfInput;
extern FILE *BatchFile; // batch file read before standard input, or none
extern FILE *LogFile;   // "zorbel.log", or none
extern int32_t IcsMode; // search output is also kibitzed

// Copies the next word of the current line into dest (InputBufferSize
// bytes), taking a new line first when the current one is used up; blocks
// until a line is there. End of input reads as the line "quit".
void next_token(char *dest);
// Reads what standard input holds into InputBuffer; 1 when it read (maybe
// nothing), 0 when nothing was waiting.
int fill_input_buffer();
// Nonzero when standard input has something waiting; never blocks.
int input_available();
// 1 when InputBuffer holds a complete line.
int input_line_waiting();
// Number of blank-separated words of the whole current line.
int line_word_count();
// Consumes the rest of the current line (copied into dest when not null,
// bounded by InputBufferSize).
void take_rest_of_line(char *dest);
// Throws away the rest of the current line and all input already waiting,
// without blocking.
void discard_pending_input();
// 1 when standard input has ended and the "quit" it reads as was read.
int input_ended();
// Forgets all input state; for tests.
void reset_input();

// ---------------------------------------------------------------------------
// Output (io.cpp). Text is formatted once and the same bytes go to the
// screen and the log.
// ---------------------------------------------------------------------------
using OutputRoutine = void (*)(const char *format, ...);

// printf-style output to the screen and, when open, the log.
void print_and_log(const char *format, ...) __attribute__((format(printf, 1, 2)));
// As print_and_log, and in ICS mode also feeds the kibitz line.
void say(const char *format, ...) __attribute__((format(printf, 1, 2)));
// printf-style output to the log only.
void log_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Prints a move in coordinates ("e2e4", "e7e8q") and a blank.
void print_move_coord(MoveWord move);
// Prints a move in the short form ("Cg1-f3", "e4xd5", "e4", "O-O") and a
// blank through out; piece is the code of the moving piece.
void print_move_short(MoveWord move, int piece, OutputRoutine out);

// ---------------------------------------------------------------------------
// Command tables (commands.cpp)
// ---------------------------------------------------------------------------
// A handler gets the number of blank-separated words of the whole current
// line; its result is not read by any dispatcher.
using CommandHandler = int (*)(int words);

struct CommandEntry {
    const char *Word;
    CommandHandler Handler;
};

struct CommandTable {
    int32_t Count;
    const CommandEntry *Entries;
};

extern const CommandTable ConsoleCommands;
extern const CommandTable XboardCommands;
extern const CommandTable UciCommands;
extern const CommandTable BookAdminCommands;
extern const CommandTable *ActiveCommandTable;

// The handler of word in table (exact, case-sensitive, first row), or null.
CommandHandler find_command(const CommandTable *table, const char *word);
// Runs word from the current table with the current line's word count;
// returns 1 when the word was a command.
int dispatch_command(const char *word);

// Consumes the rest of the line; returns 0.
int cmd_ignore(int words);

// Console commands (console.cpp)
int cmd_quit(int words);
int cmd_undo(int words);
int cmd_setboard(int words);
int cmd_tab(int words);
int cmd_loadfen(int words);
int cmd_help(int words);
int cmd_san(int words);
int cmd_hash(int words);

// Console commands declared elsewhere: cmd_perft, cmd_perf (board/board.h),
// cmd_quies, cmd_debugpv, cmd_dprune, cmd_egtbload (search/search.h).
int cmd_eval(int words); // eval_report.cpp
int cmd_epd(int words);  // epd.cpp
// The evaluation report; telluser 1 gives the one-line xboard form.
void print_evaluation(int telluser);

// xboard commands (xboard.cpp)
int cmd_analyze(int words);
int cmd_xboard(int words);
int cmd_ping(int words);
int cmd_new(int words);
int cmd_level(int words);
int cmd_hard(int words);
int cmd_easy(int words);
int cmd_post(int words);
int cmd_nopost(int words);
int cmd_force(int words);
int cmd_white(int words);
int cmd_black(int words);
int cmd_time(int words);
int cmd_otim(int words);
int cmd_go(int words);
int cmd_remove(int words);
int cmd_result(int words);
int cmd_edit(int words);
int cmd_name(int words);
int cmd_ics(int words);
int cmd_xboard_perft(int words);
int cmd_xboard_eval(int words);

// UCI commands (uci.cpp)
int cmd_uci(int words);
int uci_isready(int words);
int uci_setoption(int words);
int uci_position(int words);
int uci_go(int words);
int uci_stop(int words);

// Book administration (book_admin.cpp)
int cmd_badmin(int words);
int book_cmd_quit(int words);
int book_cmd_clear(int words);
int book_cmd_del(int words);
int book_cmd_edit(int words);
int book_cmd_help(int words);
int book_cmd_load(int words);
int book_cmd_probe(int words);
int book_cmd_stats(int words);
// The book moves of the current position with their shares (xboard "bk",
// and "probe" without a move); the root list is left cut down to them.
int cmd_bk(int words);
// Book-administration "build" (book_build_command.cpp): build PGN_file
// [num1] [w num2] builds the open book anew from the PGN file.
int book_cmd_build(int words);
// "import FILE [num1] [-1line|-beowulf|-fbk]" and "cap EPD_file"
// (book_import_command.cpp): patch the open book from the file.
int book_cmd_import(int words);
int book_cmd_cap(int words);

// ---------------------------------------------------------------------------
// PGN game writer (pgn.cpp) and EPD test-suite runner (epd.cpp)
// ---------------------------------------------------------------------------
extern int32_t PgnColumn; // characters on the current line of the PGN file
// Appends the game that "result" ended to PgnFile (when open): replays it
// from its start and leaves it after its last move.
void write_pgn_game(const char *result);
// Texts of the Date, Time and TimeControl tags (kept until the next call).
const char *pgn_date_string();
const char *pgn_time_string();
const char *pgn_time_control_string();
// Runs an open EPD suite file (and closes it); returns 1.
int run_epd_suite(FILE *suite);
