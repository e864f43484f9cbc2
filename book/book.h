// Opening book: B-tree database, building, importers, administration,
// root choice and learning.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "board/board.h"

// ---------------------------------------------------------------------------
// Book database (btree_file.cpp, page_cache.cpp, record_cache.cpp,
// journal.cpp, btree.cpp, bulk_load.cpp, skiplist.cpp)
//
// A book is two files: "<name>.ind" holds a 26-byte header and the B-tree's
// pages, "<name>.bin" the 12-byte records the pages point to. Changes are
// kept in a page cache and a record write cache and reach the files at
// eviction, at a record flush and at a commit; a rollback journal
// "<name>.jnl" holds the bytes of the last commit that have been
// overwritten since, so a book reopened after a crash is the book of its
// last commit. Every value on disk is little-endian and written field by
// field.
// ---------------------------------------------------------------------------

constexpr int BookKeySize = 10;                            // bytes of a BookKey
constexpr int BookRecordSize = 12;                         // bytes of a BookRecord on disk
constexpr int BookPairSize = BookKeySize + BookRecordSize; // a key and its record
constexpr uint32_t BookMagic = 0xFF00FF00u;
constexpr int BookHeaderSize = 26;              // bytes of the index file's header
constexpr int BtreePageSize = 185;              // keys per page
constexpr int BtreeMinFill = BtreePageSize / 2; // least keys of a page other than the root
// Bytes of a page in the index file: count, leaf flag, keys, children, record offsets.
constexpr int BtreePageBytes = 13 + BtreePageSize * (BookKeySize + 8);
constexpr uint32_t BookFirstPage = BookHeaderSize; // the root of a new book
constexpr uint32_t BookFirstRecord = 4;            // after data_free
constexpr int BookRecordCacheLimit = 50000;        // cached records before a flush
constexpr int BookPlayCacheSets = 256;             // page-cache sets at play time
constexpr int BookAdminCacheSets = 1024;           // and in book administration
constexpr int BookCacheWays = 4;
// No sound tree is this deep (a 4 GB index file holds height 6 at most), so
// a descent that goes further follows a loop of a damaged file.
constexpr int BtreeMaxDepth = 12;
constexpr int BookNameMax = 251; // longest base name

// Lock kinds of book_open and book_set_lock: readers (play-time probing)
// share a book, a writer (administration, build, import, learning) needs it
// alone.
constexpr int BookLockShared = 1;
constexpr int BookLockExclusive = 2;

// BookStatus values: why the last book call failed.
constexpr int BookOk = 0;
constexpr int BookMissing = 1; // the index file does not exist
constexpr int BookDamaged = 2; // the files are no sound book (BookStatusText says what)
constexpr int BookInUse = 3;   // another process holds the lock needed
constexpr int BookFailed = 4;  // memory, an I/O error, a read-only handle, a bad argument

// Results of btree_search beside an index.
constexpr int BtreeAbsent = -1;
constexpr int BtreeFailed = -2;

// A book key: the low 16 bits of the key of the position before the move,
// then the 64-bit key of the position after it, both little-endian, so 10
// bytes that every sorted structure of the book compares as unsigned bytes
// from the first.
struct BookKey {
    uint8_t bytes[BookKeySize];
};

// A book record: the games won by white, won by black and drawn after the
// move (saturating counters), an analysis (ce in centipawns, bm, depth acd),
// flags (bits 0-1 annotation, 4 analysis locked, 8 learned loss, 0x10
// weight from wins only, 0x80 white to move after the move) and a pad byte.
// On disk these are 12 bytes in this order.
struct BookRecord {
    uint16_t white_wins;
    uint16_t black_wins;
    uint16_t draws;
    int16_t ce;
    uint8_t bm;
    uint8_t acd;
    uint8_t flags;
    uint8_t pad;
};

// Folds a new record into a stored one in place (merge_book_records, the
// administration's replace); lengths are the records' sizes.
using RecordCallback = void (*)(const BookRecord *new_record, int new_length, BookRecord *stored,
                                int stored_length);

// The index file's header, as read at open and written at each commit: the
// layout constants, the root page and the place of the next new page.
struct FileHeader {
    uint32_t magic;
    uint8_t reserved_byte;
    uint8_t key_size;
    uint32_t data_size;
    uint32_t reserved_word;
    uint32_t page_size;
    uint32_t root;
    uint32_t next_free;
};

// A page in memory. The slots past the page size hold the one entry too
// many that a page carries between an insertion and its split. offset is
// the page's place in the index file, 0 while it has none. Every routine
// works on pages it owns; a page of the cache is only ever copied.
struct BtreePage {
    uint32_t reserved;
    uint32_t count;
    uint8_t leaf;
    BookKey keys[BtreePageSize + 1];
    uint32_t children[BtreePageSize + 2];
    uint32_t data_offsets[BtreePageSize + 1];
    uint32_t data_sizes[BtreePageSize + 1];
    uint32_t offset;
};

// One slot of the page cache: a page owned by the cache, dirty when it
// differs from the file.
struct CacheSlot {
    BtreePage *page;
    uint8_t dirty;
};

constexpr int SkipListLevels = 32;

// An entry of a skip list: its key (key_size bytes used), a copy of the
// record, and links for levels 0 to level, allocated with the node.
struct SkipNode {
    uint8_t key[BookKeySize];
    BookRecord data;
    int32_t data_length;
    int32_t level;
    SkipNode **forward;
};

// A sorted list of records by key, in ascending byte order, each key once:
// the record write cache (keys are 4-byte record offsets) and the book
// builder's run list (10-byte book keys).
struct SkipList {
    int32_t max_level;
    int32_t key_size;
    int32_t count;
    SkipNode *header; // no key; SkipListLevels links
};

constexpr int RunBufferPairs = 512;

// A run file of the book builder: its name, the open file (-1 once read to
// its end), its size in bytes and the place of the next block to read, a
// buffer of pairs only while the run is written or read (the place of the
// next pair, and the pairs left in it or the room left), the run made
// before it and the run before it in the current merge group. A run waiting
// to be merged holds no buffer, so the runs of a long build cost little
// memory.
struct RunFile {
    char file_name[20];
    int fd;
    uint64_t size;
    uint64_t position;
    uint8_t *buffer;
    uint8_t *cursor;
    int32_t remaining;
    RunFile *next;
    RunFile *prev;
};

// The book builder's sorter: run files made so far, key and record sizes,
// the run being formed, the node last written to it, and the run being
// written (during a merge, the head of the output runs). The run files are
// made without names in the working directory, so that nothing of them
// outlives the build; failed is set by the first run file that could not be
// created, written or read (failure says which and why), and the build then
// stops.
struct RunSorter {
    int32_t run_count;
    int32_t key_size;
    int32_t data_size;
    SkipList list;
    SkipNode *last_written;
    RunFile *current;
    int32_t failed;
    char failure[160];
};

// Rollback journal state of an open book. The lengths are those of both
// files at the last commit; the maps mark the blocks already saved since,
// one bit for the header and each page of the index file, one for each
// JournalBlock bytes of the record file.
struct BookJournal {
    int fd;     // -1 while no journal exists
    int synced; // 1 when everything appended is on stable storage
    int named;  // 1 when its directory entry is too
    uint64_t end;
    uint64_t index_length;
    uint64_t data_length;
    uint8_t *index_saved;
    uint8_t *data_saved;
    uint32_t index_blocks;
    uint32_t data_blocks;
};

// An open book. The header, data_free and the caches are the book as it
// stands; committed_header and committed_data_free the book of the last
// commit. cache holds BookCacheWays way arrays of cache_sets slots each, the
// most recently used first. failed is set when a change could not be
// finished nor undone: the handle then refuses every operation. read_only
// is the reason (an errno value) why the files may not be written, 0 when
// they may: a read-only handle refuses every change.
struct DbHandle {
    FileHeader fheader;
    int index_file;
    int data_file;
    uint32_t data_free;
    uint32_t cache_sets;
    uint32_t cache_ways;
    CacheSlot *cache[BookCacheWays];
    SkipList records;
    RunSorter sorter;
    int lock_mode;
    int read_only;
    int play;    // opened by play, which lets go of it between games
    int changed; // something differs from the last commit
    int failed;
    FileHeader committed_header;
    uint32_t committed_data_free;
    BookJournal journal;
    BtreePage *cache_pages; // the pages of every slot, one allocation
    char index_name[BookNameMax + 5];
    char data_name[BookNameMax + 5];
    char journal_name[BookNameMax + 5];
};

extern DbHandle *BookHandle;  // the open book, or none
extern int BookStatus;        // Book* code of the last failure, BookOk after success
extern char BookStatusText[]; // what failed, naming the file; empty after success

// Builds the key of a move from the key before it and the key after it.
BookKey book_make_key(uint16_t parent_key, uint64_t position_key);
// Serialises a record to its 12 bytes on disk, and back.
void book_encode_record(const BookRecord *record, uint8_t *bytes);
void book_decode_record(const uint8_t *bytes, BookRecord *record);

// Opens the book base.ind/base.bin with a page cache of sets sets (a power
// of two) under lock_mode, rolling back an interrupted change first. A book
// whose files may not be written opens for reading only, under a shared
// lock whatever lock_mode asks (read_only says why). None on failure, with
// BookStatus saying why (BookMissing only when neither book file exists)
// and nothing printed; a failed open changes no file.
DbHandle *book_open(const char *base, int sets, int lock_mode);
// book_open, tried again while another process holds the lock needed, for
// up to wait_ms milliseconds.
DbHandle *book_open_waiting(const char *base, int sets, int lock_mode, int wait_ms);
// Creates a new empty book when neither base.ind nor base.bin exists and
// opens it alone with 1024 sets; prints the page size. None on failure
// (BookStatus).
DbHandle *create_book_database(const char *base);
// Commits a writer's changes (or undoes them after a failure), unlocks and
// closes both files and releases the handle. 0, or -1 when the changes since
// the last commit were lost (BookStatus).
int book_close(DbHandle *dbh);
// Makes the book on disk equal to the open book: writes dirty pages and
// cached records, syncs, writes the header and data_free, syncs, removes the
// journal. 0, or -1 (BookStatus) with the last commit left on disk.
int book_commit(DbHandle *dbh);
// Converts the handle's lock to shared or exclusive without waiting;
// dropping to shared commits first. 0, or -1 with BookInUse and the old lock
// kept when another process is in the way.
int book_set_lock(DbHandle *dbh, int lock_mode);
// Refuses a change on a handle that may not make one (a failed handle, a
// shared lock, a read-only book), with BookFailed saying why: 0 when it may.
int book_check_writable(DbHandle *dbh);
// Throws away every change since the last commit, on disk and in the
// caches. 0, or -1 when the files could not be restored (the handle fails).
int book_rollback(DbHandle *dbh);

// Sets up the page cache of sets sets; part of opening. 0, or -1 on memory.
int create_page_cache(DbHandle *dbh, uint32_t sets);
// A page for the caller, zero-filled; none on memory.
BtreePage *btree_alloc_page(DbHandle *dbh);
void btree_free_page(BtreePage *page);
// Copies the used part of src into dst.
void btree_copy_page(DbHandle *dbh, BtreePage *dst, const BtreePage *src);
// Fills dst with the page at offset, through the cache; the page is checked
// when it comes from the file. 0, or -1 (BookStatus) with dst undefined.
int btree_read_page(DbHandle *dbh, BtreePage *dst, uint32_t offset);
// Gives a changed page to the cache, placing it at next_free first when its
// offset is 0. 0, or -1 when a dirty page it evicted could not be written.
int btree_store_page(DbHandle *dbh, BtreePage *page);
// Writes a page at its offset in the index file now (eviction, commit).
int btree_write_page(DbHandle *dbh, const BtreePage *page);

// Puts a record into the record write cache at its record-file offset,
// flushing a full cache first. 0, or -1 (memory, a failed flush).
int btree_cache_record(DbHandle *dbh, uint32_t offset, const BookRecord *record, int length);
// Writes every cached record to the record file and empties the cache.
int flush_record_cache(DbHandle *dbh);
// Reads the record at offset: from the write cache when it is there, else
// from the record file, checked to lie below data_free. 0, or -1.
int book_read_record(DbHandle *dbh, uint32_t offset, BookRecord *record);

// Index of key in page (on return a copy of the page where it was found),
// or BtreeAbsent (page: the leaf where it would go), or BtreeFailed.
int btree_search(DbHandle *dbh, const BookKey *key, BtreePage *page);
// Inserts key with a copy of record (1), or for a present key lets callback
// update its stored record (0); -1 on failure with nothing changed.
int btree_add_or_merge(DbHandle *dbh, const BookKey *key, const BookRecord *record, int length,
                       RecordCallback callback);
// Removes key: 0, -1 when it is not in the book, -2 on failure (BookStatus).
// Its record stays in the record file.
int btree_delete(DbHandle *dbh, const BookKey *key);
// The record merge of builds, imports and learning: counters added (held at
// 65535), flags ORed, the deeper unlocked analysis kept.
void merge_book_records(const BookRecord *new_record, int new_length, BookRecord *stored,
                        int stored_length);

// Replaces the tree by one built from a file of sorted 22-byte key/record
// pairs, rewriting the record file from its start; commits before it
// starts. 0, or -1 with the book as it was at that commit.
int btree_bulk_load(DbHandle *dbh, const char *file_name);
// The same from a file already open for reading, read from its start and
// left open; file_name names it in the messages. A null file fails as a
// missing one does.
int btree_bulk_load_stream(DbHandle *dbh, FILE *file, const char *file_name);

// Empties list for keys of key_size bytes. 0, or -1 on memory.
int skiplist_create(SkipList *list, int key_size);
// Inserts a copy of key and record; for a key already there calls callback
// (when given) on the stored copy instead. 0, or -1 on memory.
int skiplist_insert(SkipList *list, const uint8_t *key, const BookRecord *record, int length,
                    RecordCallback callback);
// The node of key, or none.
SkipNode *skiplist_find(const SkipList *list, const uint8_t *key);
// Unlinks the first node (the smallest key) and hands it to the caller, who
// releases it; none when the list is empty.
SkipNode *skiplist_take_first(SkipList *list);
// Releases every entry; the list stays usable and empty.
void skiplist_clear(SkipList *list);
// Releases every entry and the header.
void skiplist_destroy(SkipList *list);
void skiplist_free_node(SkipNode *node);

// A last-in first-out list of values of element_size bytes: the path of a
// tree operation (page offsets and child indexes) and the .fbk importer's
// counters.
struct StackNode {
    uint8_t *value;
    StackNode *next;
};
struct ValueStack {
    StackNode *top;
    int32_t element_size;
};
void stack_init(ValueStack *stack);
// Pushes a copy of value; the new node, or none on memory (nothing pushed).
StackNode *stack_push(ValueStack *stack, const void *value);
// Copies the top value into value and drops it; an empty stack does nothing.
void stack_pop(ValueStack *stack, void *value);
// Drops every value.
void stack_clear(ValueStack *stack);

// ---------------------------------------------------------------------------
// Settings of the book (book_probe.cpp), written by the settings reader and
// the protocol handlers
// ---------------------------------------------------------------------------

extern std::string BookFile; // book base name; empty keeps the play-time book closed
extern int32_t UseBook;      // book budget (root positions without a book move), 0 off

// ---------------------------------------------------------------------------
// Play-time book (book_probe.cpp) and learning (book_learn.cpp)
// ---------------------------------------------------------------------------

extern int32_t BookProbesLeft; // root positions left before the book closes
extern int32_t InBook;         // the last root filter found a book move

// Record flag bits.
constexpr uint8_t BookNagMask = 3;        // the annotation, an index of NagNames
constexpr uint8_t BookNagGood = 1;        // "GOOD MOVE"
constexpr uint8_t BookNagAvoid = 2;       // "AVOID MOVE" (and, with bit 0, "AMBIGUOUS")
constexpr uint8_t BookLearnedLoss = 8;    // the engine lost a game after this move
constexpr uint8_t BookWinsOnly = 16;      // the weight counts the wins alone
constexpr uint8_t BookWhiteToMove = 0x80; // white is to move after the move
constexpr int BookWhiteToMoveShift = 7;
extern const char *const NagNames[4];

// The key of the move just made: the position before it and the position
// on the board (the mover's opponent to move).
BookKey book_move_key();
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
// engine_side, lost, opens the book alone (waiting up to BookLearnWaitMs
// for other players to let go of it), marks its last book move chosen
// among several, credits the opponent's book replies up to
// OpponentBookPly, commits and closes it. -1 when the book is off, cannot
// be had alone (a log line says why) or the lesson could not be saved,
// else 1.
int book_learn_from_game(const char *result, int engine_side);
constexpr int BookLearnWaitMs = 2000;

// ---------------------------------------------------------------------------
// Book administration walks (book_walks.cpp)
// ---------------------------------------------------------------------------

// The RecordCallback of "edit": the new record replaces the stored one.
void replace_book_record(const BookRecord *new_record, int new_length, BookRecord *stored,
                         int stored_length);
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
// PGN game reader (pgn_reader.cpp)
// ---------------------------------------------------------------------------

// Ply limit of the reader's callbacks, set by "build" and "import" before
// they read: the positions after plies 1 to maxply - 1 are reported.
extern int maxply;

// Called by the reader after a move has been made and SideToMove flipped,
// so Ply, PlyHistory[Ply - 1] and HashGlob describe the move. result: 1
// white won, 2 black won, 0 draw, 3 unknown (from the Result tag);
// annotation: 1 the move text ended in "!", 2 in "?", else 0. Its own
// result is not used.
using PositionCallback = int (*)(int result, int annotation);

// Reads the next game of file and plays all its moves on the global
// position, from the start position or its FEN tag, calling callback after
// each of the first maxply - 1 plies. Returns 1 when the game is faulty (a
// move unreadable, its FEN refused, longer than the game record), else 0;
// 0 at once at the end of the file, whose end-of-file indicator is set as
// soon as no further game can follow.
int pgn_read_game(FILE *file, PositionCallback callback);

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
// Book building (run_sorter.cpp, build.cpp)
//
// "build" turns a PGN collection into a new tree: every position after each
// of the first plies becomes a key/record pair; a run list of at most
// RunListLimit pairs writes sorted runs by replacement selection, the runs
// are merged four at a time, pass after pass, equal keys folded on the way
// and the weak moves dropped in the last pass, and the one sorted file is
// bulk-loaded as the book's new tree.
// ---------------------------------------------------------------------------

// Most pairs the run list holds in memory; tests lower it to force many
// runs and merge passes on small inputs.
extern int32_t RunListLimit;
constexpr int32_t DefaultRunListLimit = 100000;
constexpr int RunsPerMerge = 4;

// Culling percentage of the last merge pass, set by "build" (default 20).
extern int wpct;
constexpr int DefaultPlyLimit = 25;
constexpr int DefaultWinPercent = 20;

// 1 to keep a record in the last merge pass, 0 to drop it.
using KeepPredicate = int (*)(const BookRecord *record);

// Sets up an empty run list and the first run file, made without a name in
// the working directory. 0, or -1 (failure says why).
int sorter_create(RunSorter *sorter);
// A new run, named "file%d.tmp" from number (from run_count when number is
// 0; run_count grows either way), open for writing; none on failure.
RunFile *open_run_file(RunSorter *sorter, int number);
// Adds one pair to the run list, folding an equal key's record with
// merge_book_records whatever callback is given, and writes the smallest
// pair to the current run once the list is over its limit. 0, or -1 once a
// run file failed.
int run_generator_add(RunSorter *sorter, const BookKey *key, const BookRecord *record, int length,
                      RecordCallback callback);
// Writes the last run and merges all runs into one, folding equal keys with
// merge and keeping, in the last pass, the records keep accepts. 0 with
// current the sorted file, or -1 with every run file removed.
int merge_run_files(RunSorter *sorter, RecordCallback merge, KeepPredicate keep);
// Closes and removes a run and releases it.
void close_and_remove_run_file(RunFile *run);
// Removes every run file and the run list.
void sorter_release(RunSorter *sorter);

// The culling rule: the side that made the move keeps it when its wins
// times 100 / wpct reach its losses; a wpct of 0 or below keeps every move.
int keep_position_for_book(const BookRecord *record);
// The reader's callback of a build: the pair of the move just made, with
// the game's result and the move's annotation.
int build_position_callback(int result, int annotation);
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

// The reader's callback of a PGN import: the move just made is merged into
// the book with the game's result and the move's annotation.
int import_position_callback(int result, int annotation);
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
