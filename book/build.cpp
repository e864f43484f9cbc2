// Book building from a PGN collection: every position after each of the
// first plies of every game becomes a key/record pair for the run sorter;
// the sorted, culled pairs are bulk-loaded as the book's new tree, which
// replaces the old one at a single commit. Until that commit the book on
// disk is the old one, whatever happens to the build.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "book/book.h"
#include "platform/platform.h"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------
// Results as the PGN reader reports them.
constexpr int ResultDraw = 0, ResultWhiteWins = 1, ResultBlackWins = 2;
// flags bit of a record: white is to move after the move, so black made it.
constexpr uint8_t BlackMadeMove = 0x80;
// Games between two progress lines.
constexpr int ProgressEvery = 100;

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------
// What the reader's callback of a build works with: the sorter the pairs go
// to, and the pairs handed to it so far.
struct BuildReading {
    RunSorter *Sorter;
    int64_t Pairs;
};

// ---------------------------------------------------------------------------
// Variables
// ---------------------------------------------------------------------------
int wpct = DefaultWinPercent;

// ---------------------------------------------------------------------------
// Helpers (table of contents)
// ---------------------------------------------------------------------------
static int build_position_callback(void *context, int result, int annotation);
static int read_games(FILE *pgn, BuildReading *reading, int *errors);
static int load_sorted_file(DbHandle *dbh, RunSorter *sorter);
static int build_from_games(DbHandle *dbh, FILE *pgn, const char *pgn_name);

// ---------------------------------------------------------------------------
// Pairs and culling
// ---------------------------------------------------------------------------
int keep_position_for_book(const BookRecord *record) {
    if (wpct <= 0) return 1;
    const int black = (record->flags & BlackMadeMove) != 0;
    const int wins = black ? record->black_wins : record->white_wins;
    const int losses = black ? record->white_wins : record->black_wins;
    return wins * 100 / wpct >= losses;
}

// The reader's callback: the pair of the move just made, with the game's
// result and the move's annotation, goes to the sorter of the BuildReading
// in context.
static int build_position_callback(void *context, int result, int annotation) {
    BuildReading *reading = static_cast<BuildReading *>(context);
    BookKey key = book_move_key();
    BookRecord record;
    std::memset(&record, 0, sizeof record);
    record.white_wins = result == ResultWhiteWins;
    record.black_wins = result == ResultBlackWins;
    record.draws = result == ResultDraw;
    record.flags = static_cast<uint8_t>(annotation | (SideToMove * BlackMadeMove));
    run_generator_add(reading->Sorter, &key, &record, BookRecordSize, merge_book_records);
    reading->Pairs++;
    return 0;
}

// ---------------------------------------------------------------------------
// The build
// ---------------------------------------------------------------------------
// Reads every game into the sorter, with a progress line every hundred
// games; stops early when a run file fails or the file cannot be read (a
// read error never sets the end-of-file indicator). The games read.
static int read_games(FILE *pgn, BuildReading *reading, int *errors) {
    int games = 0;
    *errors = 0;
    ProgressLineOpen = 0;
    while (!feof(pgn) && !ferror(pgn) && !reading->Sorter->failed) {
        games++;
        *errors += pgn_read_game(pgn, build_position_callback, reading);
        if (games % ProgressEvery == 0) show_progress("GAME", games);
    }
    print_and_log("\rFinished parsing GAME %d\n", games);
    ProgressLineOpen = 0;
    return games;
}

// Bulk-loads the sorted file as the new tree and commits it. 0, or -1 with
// the book as it was.
static int load_sorted_file(DbHandle *dbh, RunSorter *sorter) {
    // The load commits first, so no cached record of the old tree can be
    // written over the new records later.
    RunFile *sorted = sorter->current;
    if (sorted->size == 0) {
        print_and_log("Error: the culling (w %d) keeps no position. The book was not built and "
                      "is unchanged.\n",
                      wpct);
        return -1;
    }
    FILE *file = fdopen(sorted->fd, "rb");
    if (file != nullptr) sorted->fd = -1; // closed with the stream
    int loaded = btree_bulk_load_stream(dbh, file, sorted->file_name);
    if (file != nullptr) fclose(file);
    if (loaded != 0) {
        print_and_log("Error: the new tree could not be loaded: %s\n", BookStatusText);
        return -1;
    }
    if (book_commit(dbh) != 0) {
        print_and_log("Error: the new book could not be saved: %s\n", BookStatusText);
        return -1;
    }
    return 0;
}

// Reads the games into the sorter, merges the runs into one sorted, culled
// file and loads it as the new tree. A build that would store nothing stops
// before the book is touched: an empty book would replace the old one. 0,
// or -1 with the book as it was.
static int build_from_games(DbHandle *dbh, FILE *pgn, const char *pgn_name) {
    RunSorter *sorter = &dbh->sorter;
    BuildReading reading{sorter, 0};
    int errors = 0;
    read_games(pgn, &reading, &errors);
    if (ferror(pgn)) {
        // A book of the games before the error would pass for the whole.
        print_and_log("Error: cannot read %s: %s. The book was not built and is unchanged.\n",
                      pgn_name, std::strerror(errno));
        return -1;
    }
    if (reading.Pairs == 0 && !sorter->failed) {
        print_and_log("Error: %s holds no game move to store. The book was not built and is "
                      "unchanged.\n",
                      pgn_name);
        warn_faults("PGN File", errors);
        return -1;
    }
    if (merge_run_files(sorter, merge_book_records, keep_position_for_book) != 0 ||
        load_sorted_file(dbh, sorter) != 0)
        return -1;
    print_and_log("Book creation finished.\n");
    warn_faults("PGN File", errors);
    return 0;
}

int book_build(DbHandle *dbh, const char *pgn_name, int ply_limit, int win_percent) {
    // 1. A ply limit below 2 reports no position at all.
    if (ply_limit < 2) {
        print_and_log("Error: a ply limit of %d stores no position. The book was not built and "
                      "is unchanged.\n",
                      ply_limit);
        return -1;
    }
    // 2. The games, the book and the sorter.
    FILE *pgn = open_book_input(pgn_name, "Error opening file\n");
    if (pgn == nullptr) return -1;
    maxply = ply_limit;
    wpct = win_percent;
    if (book_check_writable(dbh) != 0) {
        print_and_log("Error: %s\n", BookStatusText);
        fclose(pgn);
        return -1;
    }
    RunSorter *sorter = &dbh->sorter;
    // 3. Sorted runs, then one sorted and culled file as the new tree.
    const int result = sorter_create(sorter) == 0 ? build_from_games(dbh, pgn, pgn_name) : -1;
    // 4. A run file that failed stops the build before the load.
    if (sorter->failed)
        print_and_log("\nError: %s. The book was not built and is unchanged.\n", sorter->failure);
    sorter_release(sorter);
    fclose(pgn);
    return result;
}
