// The play-time book: its settings and budget, the key and weight of a book
// move, the probe of one move and the filter of the root list.
#include <cstring>

#include "book/book.h"
#include "platform/platform.h"

// Share bonus of the weight: up to this much for the share of games the
// mover did not lose; bonuses of a good move and of each ply of analysis.
constexpr double ShareBonus = 20.0;
constexpr int GoodMoveBonus = 5000000;
constexpr int AnalysisDepthBonus = 500;
// How long play waits for a book that another player holds alone (saving
// the lesson of a lost game takes a few syncs) before it goes without.
constexpr int PlayWaitMs = 500;

std::string BookFile = "libro";
int32_t UseBook = 3;
DbHandle *BookHandle = nullptr;
int32_t BookProbesLeft = 0;
int32_t InBook = 0;

const char *const NagNames[4] = {"NORMAL MOVE", "GOOD MOVE", "AVOID MOVE", "AMBIGUOUS"};

static void print_record(const BookRecord *r);

int book_move_weight(const BookRecord *r, int side_to_move) {
    if (r->flags & (BookNagAvoid | BookLearnedLoss)) return 0;
    int total = r->white_wins + r->black_wins + r->draws;
    int wins_only = r->flags & BookWinsOnly;
    // A move that no game has played is still a book move, the least one.
    if (!wins_only && total == 0) return 1;
    int wins = side_to_move == White ? r->black_wins : r->white_wins;
    int w = wins;
    if (!wins_only) w += static_cast<int>(ShareBonus * (wins + r->draws) / total);
    if ((r->flags & BookNagMask) == BookNagGood) w += GoodMoveBonus;
    w += AnalysisDepthBonus * r->acd;
    if (w <= 0 && !wins_only) w = 1;
    return w;
}

// An empty name (the start-up check found no index file) and a missing book
// were reported at start-up, if at all; a book that is damaged or in use
// gets a log line, as play goes on without it.
DbHandle *book_open_for_play() {
    if (BookFile.empty()) return nullptr;
    DbHandle *dbh =
        book_open_waiting(BookFile.c_str(), BookPlayCacheSets, BookLockShared, PlayWaitMs);
    if (dbh == nullptr && BookStatus != BookMissing) log_printf("No book: %s\n", BookStatusText);
    if (dbh != nullptr) dbh->play = 1;
    return dbh;
}

void book_release_play_handle() {
    if (BookHandle == nullptr || !BookHandle->play) return;
    book_close(BookHandle);
    BookHandle = nullptr;
}

// A share in per cent; a record without games shows 0.
static double share(int part, int total) {
    return total > 0 ? part * 100.0 / total : 0.0;
}

// The verbose table of a record.
static void print_record(const BookRecord *r) {
    int total = r->white_wins + r->black_wins + r->draws;
    print_and_log("\n\tSearch data\t\tStatistics\n");
    print_and_log("\t-----------\t\t----------\n");
    print_and_log("\n\tce:    %5d\t\twhite wins: %5d (%.2f%%)\n", r->ce, r->white_wins,
                  share(r->white_wins, total));
    print_and_log("\tbm:    %5d\t\tblack wins: %5d (%.2f%%)\n", r->bm, r->black_wins,
                  share(r->black_wins, total));
    print_and_log("\tdepth: %5d\t\tdraws:      %5d (%.2f%%)\n", r->acd, r->draws,
                  share(r->draws, total));
    print_and_log("\t           \t\ttotal:      %5d\n", total);
    print_and_log("\n\tNag status\t\tLearn info\n");
    print_and_log("\t----------\t\t-----------\n");
    print_and_log("\n\t%s\t\t%s\n\n", NagNames[r->flags & BookNagMask],
                  (r->flags & BookLearnedLoss) ? "AVOID MOVE" : "NONE");
}

int book_probe(int verbose) {
    BookRecord record;
    int found = BookHandle != nullptr ? book_read_move_record(BookHandle, &record) : 0;
    if (found < 0) log_printf("Book probe failed: %s\n", BookStatusText);
    if (found <= 0) {
        if (verbose) print_and_log("Position not in book.\n");
        return 0;
    }
    if (verbose) print_record(&record);
    return book_move_weight(&record, SideToMove);
}

MoveListEntry *book_root_moves(MoveListEntry *end, int analyze) {
    // 1. Nothing to do once the budget of the game is spent.
    InBook = 0;
    if (BookProbesLeft <= 0) return end;
    // 2. The book opens at the first probe of a game, and again at the
    // first after play let it go; the budget goes on.
    if (BookHandle == nullptr) {
        BookHandle = book_open_for_play();
        if (BookHandle == nullptr) {
            BookProbesLeft = 0;
            return end;
        }
    }
    // 3. Every root move is probed; the book moves move to the front.
    MoveListEntry *kept = MoveStack;
    for (MoveListEntry *e = MoveStack; e < end; e++) {
        do_move(e->Move);
        e->Value = book_probe(0);
        undo_move();
        if (e->Value != 0) {
            InBook = 1;
            *kept++ = *e;
        }
    }
    if (InBook) return kept;
    // 4. A position out of book spends the budget (not in analysis). The
    // engine has left the book: it lets go of it, so that another player
    // may have it alone, and opens it again at the next probe.
    if (!analyze) --BookProbesLeft;
    book_release_play_handle();
    return end;
}
