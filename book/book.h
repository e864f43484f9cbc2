// Opening book: the chess side of the book storage (keys, record rules),
// building, importers, administration, root choice and learning.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "board/board.h"
#include "storage/storage.h"

// ---------------------------------------------------------------------------
// Keys and records of the book (book_records.cpp)
//
// The book is a B-tree of the storage layer (storage/storage.h): a key
// stands for a move, a record for what is known of it. These are the
// chess side's rules for both, handed to the storage where it needs them.
// ---------------------------------------------------------------------------

// A record of a move holds the games won by white, won by black and drawn
// after it (counters held at 65535), an analysis (ce in centipawns, bm,
// depth acd) and these flags.
constexpr uint8_t BookNagMask = 3;        // the annotation, an index of NagNames
constexpr uint8_t BookNagGood = 1;        // "GOOD MOVE"
constexpr uint8_t BookNagAvoid = 2;       // "AVOID MOVE" (and, with bit 0, "AMBIGUOUS")
constexpr uint8_t BookAnalysisLocked = 4; // a merge keeps the analysis stored
constexpr uint8_t BookLearnedLoss = 8;    // the engine lost a game after this move
constexpr uint8_t BookWinsOnly = 16;      // the weight counts the wins alone
constexpr uint8_t BookWhiteToMove = 0x80; // white is to move after the move
constexpr int BookWhiteToMoveShift = 7;

// Builds the key of a move: the low 16 bits of the key of the position
// before it, then the 64-bit key of the position after it, both
// little-endian.
BookKey book_make_key(uint16_t parent_key, uint64_t position_key);
// The key of the move just made: the position before it and the position
// on the board (the mover's opponent to move).
BookKey book_move_key();
// The record merge of builds, imports and learning: counters added (held at
// 65535), flags ORed, the deeper unlocked analysis kept.
void merge_book_records(const BookRecord *new_record, int new_length, BookRecord *stored,
                        int stored_length);
// The merge of "edit" and the beowulf import: the new record replaces the
// stored one.
void replace_book_record(const BookRecord *new_record, int new_length, BookRecord *stored,
                         int stored_length);

// ---------------------------------------------------------------------------
// Settings of the book (book_probe.cpp), written by the settings reader and
// the protocol handlers
// ---------------------------------------------------------------------------

extern std::string BookFile; // book base name; empty keeps the play-time book closed
extern int32_t UseBook;      // book budget (root positions without a book move), 0 off

// ---------------------------------------------------------------------------
// Play-time book (book_probe.cpp) and learning (book_learn.cpp)
// ---------------------------------------------------------------------------

extern DbHandle *BookHandle;           // the open book (play's or administration's), or none
extern int32_t BookProbesLeft;         // root positions in which play may still ask the book
extern int32_t InBook;                 // the last root filter found a book move
constexpr int BookPlayCacheSets = 256; // page-cache sets at play time

extern const char *const NagNames[4]; // the annotations' names

// The weight of a record for its move, given the side to move after the
// move: 0 for a move to avoid or one that lost, else the mover's wins, a
// share bonus of 0 to 20, the annotation's and the analysis depth's bonus.
int book_move_weight(const BookRecord *record, int side_to_move);
// Opens the play-time book BookFile, shared with other players, waiting a
// moment for one that has it alone; none on failure (the reason goes to
// the log unless the book is just missing).
DbHandle *book_open_for_play();
// Closes the book, when play opened it, so that other players may have it
// alone: at the end of a game and when play leaves the book. The next probe
// opens it again. A book that administration opened stays open.
void book_release_play_handle();
// The weight of the move just made in the open book (0 when the book lacks
// it); verbose prints the record, or "Position not in book.".
int book_probe(int verbose);

// Cuts the root list (MoveStack .. end) down to the book moves, each with
// its weight in Value; returns the new end (end itself when out of book).
// Opens the book when it is not open and the budget is not spent; a root
// position without a book move spends the budget unless analyze is set,
// and closes the book until the next probe.
MoveListEntry *book_root_moves(MoveListEntry *end, int analyze);

// Learning after the game that "result" ends (RESULT "1-0", "0-1", ...):
// lets go of the play-time book, then, when the engine, playing
// engine_side, lost, opens the book alone (waiting a short while for other
// players to let go of it), marks its last book move chosen
// among several, credits the opponent's book replies up to
// OpponentBookPly, commits and closes it. -1 when the book is off, cannot
// be had alone (a log line says why) or the lesson could not be saved,
// else 1.
int book_learn_from_game(const char *result, int engine_side);

// ---------------------------------------------------------------------------
// Book administration walks (book_walks.cpp)
// ---------------------------------------------------------------------------

// The stored record of the move just made into *record: 1 when the book
// holds the move, 0 when not (record zeroed), -1 on a failed read.
int book_read_move_record(DbHandle *dbh, BookRecord *record);
// Counts the entries and pages of the tree and prints the "stats" table on
// standard output; -1 (nothing printed) when a page cannot be had.
int print_book_stats(DbHandle *dbh);
// Adds the entries and pages of the subtree at page to the counters.
int count_pages_recursive(DbHandle *dbh, const BtreePage *page, int depth, int *num_entries,
                          int *num_pages);
// What "clear" removes from every record of the record file.
constexpr int ClearNags = 1;     // the annotations
constexpr int ClearAnalysis = 2; // acd and ce
constexpr int ClearLearning = 3; // the learned-loss mark
// Walks every record of the record file below data_free and takes the
// mark away where it is set; the changes wait for the next commit. 0, or
// -1 (BookStatus).
int clear_book_marks(DbHandle *dbh, int mark);

// ---------------------------------------------------------------------------
// PGN game reader, the progress and faults of reading, input files and
// the user's game kept across a read (pgn_reader.cpp)
// ---------------------------------------------------------------------------

// Ply limit of the reader's callbacks, set by "build" and "import" before
// they read: the positions after plies 1 to maxply - 1 are reported.
extern int maxply;

// Called by the reader after a move has been made and SideToMove flipped,
// so Ply, PlyHistory[Ply - 1] and HashGlob describe the move. context is
// the caller's, handed to pgn_read_game; result: 1 white won, 2 black won,
// 0 draw, 3 unknown (from the Result tag); annotation: 1 the move text
// ended in "!", 2 in "?", else 0. Its own result is not used.
using PositionCallback = int (*)(void *context, int result, int annotation);

// Reads the next game of file and plays all its moves on the global
// position, from the start position or its FEN tag, calling callback after
// each of the first maxply - 1 plies with context. Returns 1 when the game
// is faulty (a move unreadable, its FEN refused, longer than the game
// record), else 0; 0 at once at the end of the file, whose end-of-file
// indicator is set as soon as no further game can follow.
int pgn_read_game(FILE *file, PositionCallback callback, void *context);

// Progress and faults of the readers of builds and imports. A progress
// line ("\rFinished parsing GAME 100") stays open for the next one to
// write over; ProgressLineOpen says so until a line feed ends it.
extern int ProgressLineOpen;
// "\rFinished parsing " what count, left open.
void show_progress(const char *what, int count);
// Tells what is wrong with a game or a line: to the log when one is open,
// else on the screen, on a line of its own, so that the details that the
// warning at the end points to reach the user either way.
void report_fault(const char *format, ...) __attribute__((format(printf, 1, 2)));
// The warning of a read that met faults: what ("PGN File", "File")
// contained errors error(s), and where the details are. Nothing for 0.
void warn_faults(const char *what, int errors);

// The user's game, which builds and imports play their games over: the
// position, the game record with its bookkeeping (so that "undo" still
// takes back the user's moves) and the evaluation's lazy-exit margins.
struct SavedGame {
    Position position;
    HistoryEntry history[HistorySize];
    int32_t game_length, opponent_book_ply, engine_book_ply, last_move_ply, game_material_diff;
    int32_t max_pos_white, max_pos_black;
};
void save_game(SavedGame *game);
void restore_game(const SavedGame *game);

// Opens an input file of a build or an import for reading: a regular file
// only, as a FIFO would hang the reading and a device or a directory holds
// no games. None when it cannot be had, after printing why: "Error: NAME is
// not a regular file", or missing (the caller's text) for any other failure.
FILE *open_book_input(const char *name, const char *missing);

// ---------------------------------------------------------------------------
// Book building (build.cpp)
//
// "build" turns a PGN collection into a new tree: every position after each
// of the first plies becomes a key/record pair for the storage's external
// sort, which folds equal keys with merge_book_records and drops the weak
// moves in its last pass (keep_position_for_book), and the one sorted file
// is bulk-loaded as the book's new tree.
// ---------------------------------------------------------------------------

// Culling percentage of the last merge pass, set by "build" (default 20).
extern int wpct;
constexpr int DefaultPlyLimit = 25;
constexpr int DefaultWinPercent = 20;

// The culling rule: the side that made the move keeps it when its wins
// times 100 / wpct reach its losses; a wpct of 0 or below keeps every move.
int keep_position_for_book(const BookRecord *record);
// Builds the tree of dbh anew from the games of pgn_name, reporting the
// positions after plies 1 to ply_limit - 1 and culling with win_percent,
// and commits it. Prints the progress and the result; a failure leaves the
// book as it was and prints why. 0 when the book was built, else -1.
int book_build(DbHandle *dbh, const char *pgn_name, int ply_limit, int win_percent);

// ---------------------------------------------------------------------------
// Book importers (importers.cpp)
//
// The importers patch the open book one key at a time by B-tree insertion,
// the tree staying as it is around them: "import" reads a PGN collection, a
// file of one game per line, a binary .fbk move tree or a beowulf text book,
// and "cap" stores the evaluations and depths of EPD analysis records. Each
// plays its moves on the global position and keys the position after each
// move as every book writer does. An import either runs to its end (or to a
// line too long to read) and is committed, or it stops with a message and
// leaves the book as it was at its last commit.
// ---------------------------------------------------------------------------

// Results of the importers.
constexpr int ImportDone = 0;        // read and committed
constexpr int ImportStopped = -1;    // a message says why; the book is as it was
constexpr int ImportIllegalMove = 1; // a .fbk move was no legal move (below)

// Imports the games of a PGN file, the positions after plies 1 to
// ply_limit - 1 of each, with a progress line every hundred games.
int import_pgn_games(DbHandle *dbh, const char *name, int ply_limit);
// Imports a file of one game per line from the start position; every move
// of a line is stored with its annotation, and unreadable words are counted
// and logged.
int import_one_line_games(DbHandle *dbh, const char *name);
// Imports a .fbk move tree. A move that is not legal where it stands prints
// "Error reading move: ..." and ends the import with ImportIllegalMove: the
// records before it are committed and the position is the one the move was
// read in, so that the caller can show it before the program ends.
// Otherwise the position is the start position afterwards.
int import_fbk_tree(DbHandle *dbh, const char *name);
// Imports a beowulf text book: a FEN line, then a line of moves with their
// counts; each record is replaced whole.
int import_beowulf_book(DbHandle *dbh, const char *name);
// Stores the evaluation and depth of each EPD analysis record under the
// first move of its pv, where the deeper analysis wins.
int import_cap_epd(DbHandle *dbh, const char *name);
