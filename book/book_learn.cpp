// Learning from a lost game: the engine's last book move chosen among
// several is marked as a learned loss, and the opponent's book replies
// after it are credited with the win. Every player of a game lets go of the
// play-time book when the game ends, so that the loser can have it alone
// for the lesson; the loser waits a moment for the others to let go.
#include <cstring>

#include "book/book.h"
#include "platform/platform.h"

// How long a lesson waits for the other players of the game to let go of
// the book: they do so at "result", a moment after the loser.
constexpr int BookLearnWaitMs = 2000;

static int replay_game_move();
static void learn_from_position(DbHandle *dbh, BookRecord *record);
static DbHandle *open_for_lesson();

// Makes the game record's move at Ply when it is legal here; 0 (nothing
// made) when it is not. The test moves of the legality check write only the
// record entry that the move itself rewrites.
static int replay_game_move() {
    MoveWord move = PlyHistory[Ply].Move;
    build_root_list();
    InBook = 0;
    for (const MoveListEntry *e = MoveStack; e < MoveListEnd[0]; e++) {
        if (e->Move == move) {
            do_move(move);
            return 1;
        }
    }
    return 0;
}

// Merges record into the book entry of the move just made.
static void learn_from_position(DbHandle *dbh, BookRecord *record) {
    BookKey key = book_move_key();
    btree_add_or_merge(dbh, &key, record, BookRecordSize, merge_book_records);
}

// The book alone, for a lesson; none (with the log line) when it cannot be
// had or not be changed. A missing book was reported at start-up.
static DbHandle *open_for_lesson() {
    DbHandle *dbh =
        book_open_waiting(BookFile.c_str(), BookPlayCacheSets, BookLockExclusive, BookLearnWaitMs);
    if (dbh != nullptr && book_check_writable(dbh) == 0) return dbh;
    if (dbh != nullptr || BookStatus != BookMissing)
        log_printf("Book learning skipped: %s\n", BookStatusText);
    if (dbh != nullptr) book_close(dbh);
    return nullptr;
}

int book_learn_from_game(const char *result, int engine_side) {
    // 1. The game is over: the play-time book is let go.
    book_release_play_handle();
    if (BookFile.empty() || UseBook <= 0) return -1;
    // 2. Only a lost game teaches anything, and only with the book alone.
    int lost = (engine_side == White && strcmp(result, "0-1") == 0) ||
               (engine_side == Black && strcmp(result, "1-0") == 0);
    if (!lost) return 1;
    DbHandle *dbh = open_for_lesson();
    if (dbh == nullptr) return -1;
    // 3. Back to the position right after the last move chosen among several.
    while (Ply > 0 && !(PlyHistory[Ply - 1].Flags & BookChoiceMark)) {
        undo_move();
    }
    // 4. That move lost.
    BookRecord record;
    std::memset(&record, 0, sizeof record);
    if (Ply > 0) {
        record.flags = static_cast<uint8_t>((SideToMove << BookWhiteToMoveShift) | BookLearnedLoss);
        learn_from_position(dbh, &record);
    }
    // 5. Each opponent reply from book after it gains a win for the winner.
    if (engine_side == White)
        record.black_wins = 1;
    else
        record.white_wins = 1;
    while (Ply <= OpponentBookPly && Ply < GameLength && replay_game_move()) {
        if (SideToMove != engine_side) continue;
        record.flags = static_cast<uint8_t>(SideToMove << BookWhiteToMoveShift);
        learn_from_position(dbh, &record);
    }
    // 6. The lesson is committed, and the book let go.
    if (book_close(dbh) != 0) {
        log_printf("Book learning not saved: %s\n", BookStatusText);
        return -1;
    }
    return 1;
}
