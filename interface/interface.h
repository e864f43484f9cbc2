// Command interface: start-up, main loop, input, config.dat, the game in
// play, the input served while thinking, command tables and handlers for
// console, xboard and UCI, PGN writer, EPD runner. It sits above every
// other layer and includes their chief headers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "board/board.h"
#include "book/book.h"
#include "eval/eval.h"
#include "platform/platform.h"
#include "search/search.h"

// ---------------------------------------------------------------------------
// Program version and fixed texts
// ---------------------------------------------------------------------------
constexpr const char *ProgramName = "Zorbel";
constexpr const char *ProgramVersion = "1.59";

// ---------------------------------------------------------------------------
// Settings (config.cpp). Defaults are in place before read_config_file runs,
// so that tests and tools that never read a settings file see them too.
// Each setting is defined by the subsystem that reads it: the reader also
// sets HashSize, the search's inputs, EgtbPath, EgtbCacheSize and
// CONTROL_IN (search/search.h), PawnHashSize, ECacheSize and PlayStyle
// (eval/eval.h), BookFile and UseBook (book/book.h), the piece letters
// (board/board.h) and the log (platform/platform.h).
// ---------------------------------------------------------------------------
extern int32_t BookLearn;    // learn from lost games
extern int32_t MultiPvLines; // principal variations of the UCI search (1 at start)
extern FILE *PgnFile;        // "zorbel.pgn", opened for appending when config.dat exists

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
// UciMode, PostThinking, AnalyzeMode and time_left are inputs of the search
// (search/search.h).
extern int32_t ForceMode;    // the engine does not move by itself
extern int32_t EngineSide;   // side the engine plays, 1 white, 0 black
extern int32_t PonderOn;     // pondering allowed
extern int32_t XboardMode;   // no prompt is printed
extern int32_t OpponentTime; // opponent's clock, centiseconds
extern const char *Prompt;   // "Zorbel> " or "book-admin> "

// Start-up in its fixed order: seed, prompt, signals, streams, settings,
// hash tables, board tables, initial position, mode flags.
void start_engine();
// The hash tables at their set sizes and the board's start-up tables, as
// start-up makes them; ends the program when a table cannot be had.
void init_engine_tables();
// What start-up sets after the tables: the initial position with clean
// tables and the evaluation's choices for it; no time control, the mode
// flags of an engine waiting until told to move, the console's commands
// and prompt, no kibitzing; no search under way and no input read.
void reset_session_state();
// A program just started without a settings file: every setting at its
// default, the transposition table of its size, then reset_session_state.
// The tests start every case from it.
void reset_engine_state();
// The command loop; never returns (the program ends through cmd_quit).
[[noreturn]] void run_main_loop();
// 1 when the word is written like a move (castling, or a square among the
// characters of coordinates and SAN), whether or not it is legal.
int is_move_shaped(const char *word);
// Answers a word that is neither a command nor a playable move ("Illegal
// move", or under xboard "Error (unknown command)" for a word that is no
// move at all) and drops the rest of its line.
void reject_word(const char *word);
// Frees the three hash tables (the ones allocated), closes the play-time
// book, the log and the PGN file, and ends the process with status 1.
[[noreturn]] void quit_program();

// ---------------------------------------------------------------------------
// The game in play (game.cpp)
// ---------------------------------------------------------------------------
// Rebuilds the root move list and InCheck[0] (build_root_list) and counts
// the position as out of book; with announce set also announces a finished
// game, setting ForceMode and SearchAbort.
void check_game_end(int announce);
// Plays a legal game move for the side to move, flags ored into its record
// entry, and runs the game-end check. Returns 1, or 0 with a message and the
// position kept when the game record is full.
int play_move(MoveWord move, int flags);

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
// Input while thinking (think_input.cpp)
// ---------------------------------------------------------------------------
// Serves a word that is answered while thinking; 0 when it is not one.
int serve_command_while_thinking(char *word);
// Sets PonderMove and PonderMovePiece from the current position and notes
// what a SAN text must tell the move from.
void set_ponder_move(MoveWord move);
// 1 when the move text names PonderMove (may drop a promotion's "=").
int matches_ponder_move(char *text);
// The poll's input step (PollInputHook): serves the waiting lines; 1 when
// the search stops at once.
int serve_waiting_input();
// Lets the search's poll read and serve the input (start_engine does it).
void connect_input_poll();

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

// "perft N" and "perf" (the generator speed test).
int cmd_perft(int words);
int cmd_perf(int words);
// "quies", "debugpv", "dprune" and "egtbload", which registers the
// tablebases of the configured directories (search_commands.cpp).
int cmd_quies(int words);
int cmd_debugpv(int words);
int cmd_dprune(int words);
int cmd_egtbload(int words);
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
