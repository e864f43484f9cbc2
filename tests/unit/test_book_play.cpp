// The play-time book and learning: the weight of a record, the root filter
// and its budget, the weighted pick with fixed seeds, the learning walk
// after a lost game, and the walks of "stats" and "clear".
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "book/book.h"
#include "interface/interface.h"
#include "platform/platform.h"
#include "search/search.h"
#include "tests/unit/book_support.h"
#include "tests/unit/support.h"

namespace {

constexpr const char *StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

BookRecord rec(int white, int black, int draws, int flags = 0, int acd = 0) {
    BookRecord r;
    std::memset(&r, 0, sizeof r);
    r.white_wins = static_cast<uint16_t>(white);
    r.black_wins = static_cast<uint16_t>(black);
    r.draws = static_cast<uint16_t>(draws);
    r.flags = static_cast<uint8_t>(flags);
    r.acd = static_cast<uint8_t>(acd);
    return r;
}

MoveWord move_of(const char *text) {
    char copy[32];
    snprintf(copy, sizeof copy, "%s", text);
    MoveWord m = 0;
    EXPECT_EQ(parse_move_text(copy, &m), 1) << text;
    return m;
}

// Plays text as a game move with the given record flags.
void play(const char *text, int flags = 0) {
    ASSERT_EQ(play_move(move_of(text), flags), 1) << text;
}

// Runs f with the move text made on the board (mover's opponent to move).
template <typename F> void with_move(const char *text, F f) {
    do_move(move_of(text));
    f();
    undo_move();
}

// Stores r as the record of the move text from the current position.
void store(const char *text, const BookRecord &r) {
    with_move(text, [&] {
        BookKey key = book_move_key();
        ASSERT_GE(btree_add_or_merge(BookHandle, &key, &r, BookRecordSize, replace_book_record), 0)
            << BookStatusText;
    });
}

// The stored record of the move text (found 1, absent 0).
int stored(const char *text, BookRecord *r) {
    int found = -1;
    with_move(text, [&] { found = book_read_move_record(BookHandle, r); });
    return found;
}

void start_position() {
    write_start_position();
    setup_position(1);
    check_game_end(0);
}

// A book at base for the tests of one fixture, written by fill (from the
// start position), committed and left open as the play-time book: shared,
// as play opens it, and named by BookFile.
class PlayBook : public ::testing::Test {
  protected:
    std::string base;
    void SetUp() override {
        saved_use_book = UseBook;
        saved_file = BookFile;
        saved_width = BookWidth;
        saved_random = BookRandom;
        saved_depth = MaxSearchDepth;
        close_play_book();
    }
    void TearDown() override {
        close_play_book();
        UseBook = saved_use_book;
        BookFile = saved_file;
        BookWidth = saved_width;
        BookRandom = saved_random;
        MaxSearchDepth = saved_depth;
        AnalyzeMode = 0;
        start_position();
    }
    template <typename F> void make_book(const char *name, F fill) {
        base = scratch_book(name);
        BookHandle = fresh_book(base, BookPlayCacheSets);
        ASSERT_NE(BookHandle, nullptr) << BookStatusText;
        set_fen(StartFen);
        fill();
        ASSERT_EQ(book_close(BookHandle), 0) << BookStatusText;
        BookFile = base;
        BookHandle = book_open_for_play();
        ASSERT_NE(BookHandle, nullptr) << BookStatusText;
        UseBook = 3;
        start_position();
    }
    static void close_play_book() {
        if (BookHandle != nullptr) book_close(BookHandle);
        BookHandle = nullptr;
    }

  private:
    int32_t saved_use_book = 3, saved_width = 255, saved_random = 1, saved_depth = 0;
    std::string saved_file;
};

// The moves and values of the root list, e.g. "e2e4:50 d2d4:30".
std::string root_list() {
    std::string s;
    for (const MoveListEntry *e = MoveStack; e < MoveListEnd[0]; e++) {
        int from = move_from(e->Move), to = move_to(e->Move);
        char text[32];
        snprintf(text, sizeof text, "%s%c%d%c%d:%d", s.empty() ? "" : " ", 'a' + file_of(from),
                 8 - row_of(from), 'a' + file_of(to), 8 - row_of(to), e->Value);
        s += text;
    }
    return s;
}

} // namespace

TEST(BookWeight, RecordsAndTheirWeights) {
    struct Case {
        const char *What;
        BookRecord Record;
        int SideToMove; // after the move
        int Weight;
    };
    const Case cases[] = {
        {"a white move: white's wins and share", rec(10, 5, 5), Black, 25},
        {"a black move: black's wins and share", rec(10, 5, 5), White, 15},
        {"good move with analysis", rec(10, 5, 5, BookNagGood, 12), Black, 5006025},
        {"avoid move", rec(10, 5, 5, BookNagAvoid), Black, 0},
        {"ambiguous", rec(10, 5, 5, BookNagAvoid | BookNagGood), Black, 0},
        {"learned loss", rec(10, 5, 5, BookLearnedLoss), Black, 0},
        {"learned loss of a good move", rec(10, 5, 5, BookLearnedLoss | BookNagGood), Black, 0},
        {"weight from wins only", rec(10, 5, 5, BookWinsOnly), Black, 10},
        {"wins only, none won", rec(0, 5, 5, BookWinsOnly), Black, 0},
        {"wins only, without games", rec(0, 0, 0, BookWinsOnly, 2), Black, 1000},
        {"no games", rec(0, 0, 0), Black, 1},
        {"no games, good and analysed", rec(0, 0, 0, BookNagGood, 20), Black, 1},
        {"all lost: the share bonus alone", rec(0, 9, 1), Black, 2},
        {"all lost, no draw: at least 1", rec(0, 9, 0), Black, 1},
        {"saturated counters", rec(65535, 0, 0), Black, 65555},
    };
    for (const Case &c : cases)
        EXPECT_EQ(book_move_weight(&c.Record, c.SideToMove), c.Weight) << c.What;
}

TEST_F(PlayBook, RootFilterKeepsBookMovesInListOrder) {
    make_book("filter", [] {
        store("e4", rec(30, 0, 0)); // 30 + 20
        store("d4", rec(10, 0, 0)); // 10 + 20
        store("c4", rec(0, 0, 7));  // 0 + 20
        store("a3", rec(5, 5, 0, BookNagAvoid));
        store("h3", rec(5, 5, 0, BookLearnedLoss));
    });
    MoveListEntry *end = book_root_moves(MoveListEnd[0], 0);
    MoveListEnd[0] = end;
    EXPECT_EQ(InBook, 1);
    // In the order of the generated list, whatever it is.
    std::string list = root_list();
    EXPECT_EQ(end - MoveStack, 3) << list;
    EXPECT_NE(list.find("e2e4:50"), std::string::npos) << list;
    EXPECT_NE(list.find("d2d4:30"), std::string::npos) << list;
    EXPECT_NE(list.find("c2c4:20"), std::string::npos) << list;
    EXPECT_EQ(BookProbesLeft, 3);
}

TEST_F(PlayBook, PickFollowsTheWeightsWithAFixedSeed) {
    make_book("pick", [] {
        store("e4", rec(30, 0, 0));
        store("d4", rec(10, 0, 0));
        store("c4", rec(0, 0, 7));
    });
    seed_random15(20261230);
    int e4 = 0, d4 = 0, c4 = 0;
    const int rounds = 2000;
    for (int i = 0; i < rounds; i++) {
        check_game_end(0);
        MoveWord best = 0;
        int flag = -1;
        testing::internal::CaptureStdout();
        search_root(&best, 0, NoTimeLimit, &flag);
        std::string out = testing::internal::GetCapturedStdout();
        if (i == 0) {
            EXPECT_EQ(out, "0 0 0 0 e4 (50.00 %) d4 (30.00 %) c4 (20.00 %) \n");
        }
        EXPECT_EQ(flag, static_cast<int>(BookChoiceMark));
        EXPECT_EQ(EngineBookPly, Ply);
        e4 += best == move_of("e4");
        d4 += best == move_of("d4");
        c4 += best == move_of("c4");
    }
    EXPECT_EQ(e4 + d4 + c4, rounds);
    EXPECT_NEAR(e4, rounds / 2, 100);
    EXPECT_NEAR(d4, rounds * 3 / 10, 90);
    EXPECT_NEAR(c4, rounds / 5, 80);
    // The same seed makes the same choices.
    seed_random15(77);
    std::string first, second;
    for (std::string *picks : {&first, &second}) {
        if (picks == &second) seed_random15(77);
        for (int i = 0; i < 50; i++) {
            check_game_end(0);
            MoveWord best = 0;
            testing::internal::CaptureStdout();
            search_root(&best, 0, NoTimeLimit, nullptr);
            testing::internal::GetCapturedStdout();
            *picks += std::to_string(best) + " ";
        }
    }
    EXPECT_EQ(first, second);
}

TEST_F(PlayBook, WidthOneRandomOffAndASingleBookMove) {
    make_book("width", [] {
        store("e4", rec(30, 0, 0));
        store("d4", rec(10, 0, 0));
        store("a3", rec(1, 0, 0));
    });
    // Width 1: always the heaviest, listed alone.
    BookWidth = 1;
    for (int i = 0; i < 20; i++) {
        check_game_end(0);
        MoveWord best = 0;
        testing::internal::CaptureStdout();
        search_root(&best, 0, NoTimeLimit, nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "0 0 0 0 e4 (100.00 %) \n");
        EXPECT_EQ(best, move_of("e4"));
    }
    BookWidth = 255;
    // Random off: a search, over the book moves only, without a book flag.
    BookRandom = 0;
    MaxSearchDepth = 3 * OnePly;
    check_game_end(0);
    MoveWord best = 0;
    int flag = -1;
    testing::internal::CaptureStdout();
    search_root(&best, 0, NoTimeLimit, &flag);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("0 0 0 0"), std::string::npos) << out;
    EXPECT_TRUE(best == move_of("e4") || best == move_of("d4") || best == move_of("a3"));
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(PlyHistory[Ply].Depth, 3);
    BookRandom = 1;
    // One book move among many legal ones: picked at once, no book flag.
    start_position();
    play("e4");
    play("e5");
    close_play_book();
    make_book("single", [] {
        play("e4");
        play("e5");
        store("Nf3", rec(3, 0, 0));
    });
    play("e4");
    play("e5");
    flag = -1;
    testing::internal::CaptureStdout();
    search_root(&best, 0, NoTimeLimit, &flag);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "0 0 0 0 Cg1-f3 (100.00 %) \n");
    EXPECT_EQ(best, move_of("Nf3"));
    EXPECT_EQ(flag, 0);
}

TEST_F(PlayBook, ThreePositionsOutOfBookCloseItUntilANewGame) {
    make_book("budget", [] { store("e4", rec(3, 0, 0)); });
    // Out of book (after 1.a3): each root position spends one unit, and
    // play lets go of the book until its next probe, so that another
    // player may have it alone in between.
    play("a3");
    for (int left = 2; left >= 0; left--) {
        check_game_end(0);
        MoveListEntry *end = MoveListEnd[0];
        EXPECT_EQ(book_root_moves(end, 0), end);
        EXPECT_EQ(InBook, 0);
        EXPECT_EQ(BookProbesLeft, left);
        EXPECT_EQ(BookHandle, nullptr);
        DbHandle *writer = book_open(base.c_str(), 1, BookLockExclusive);
        EXPECT_NE(writer, nullptr) << BookStatusText;
        book_close(writer);
    }
    // Back at a book position in the same game, the book stays closed.
    undo_move();
    check_game_end(0);
    EXPECT_EQ(book_root_moves(MoveListEnd[0], 0), MoveListEnd[0]);
    EXPECT_EQ(BookHandle, nullptr);
    // A new game opens it again at the first probe.
    start_position();
    EXPECT_EQ(BookProbesLeft, 3);
    EXPECT_EQ(book_root_moves(MoveListEnd[0], 0) - MoveStack, 1);
    EXPECT_EQ(InBook, 1);
    EXPECT_NE(BookHandle, nullptr);
}

TEST_F(PlayBook, AnalysisAvoidedMovesAndTheBookOff) {
    make_book("off", [] {
        store("e4", rec(3, 0, 0, BookNagAvoid));
        store("d4", rec(3, 0, 0, BookLearnedLoss));
    });
    // Analysis spends nothing.
    for (int i = 0; i < 5; i++) {
        check_game_end(0);
        book_root_moves(MoveListEnd[0], 1);
    }
    EXPECT_EQ(BookProbesLeft, 3);
    // Moves to avoid only: no book move, and it costs a unit.
    check_game_end(0);
    EXPECT_EQ(book_root_moves(MoveListEnd[0], 0), MoveListEnd[0]);
    EXPECT_EQ(InBook, 0);
    EXPECT_EQ(BookProbesLeft, 2);
    // USE_BOOK no: the budget is 0 at every set-up, the book never opens.
    close_play_book();
    UseBook = 0;
    start_position();
    EXPECT_EQ(book_root_moves(MoveListEnd[0], 0), MoveListEnd[0]);
    EXPECT_EQ(BookHandle, nullptr);
    // A book that cannot be opened: no book for the game.
    UseBook = 3;
    BookFile = base + "-absent";
    start_position();
    EXPECT_EQ(book_root_moves(MoveListEnd[0], 0), MoveListEnd[0]);
    EXPECT_EQ(BookProbesLeft, 0);
    BookFile.clear();
    start_position();
    EXPECT_EQ(book_root_moves(MoveListEnd[0], 0), MoveListEnd[0]);
    EXPECT_EQ(BookProbesLeft, 0);
}

namespace {

// The game of the learning tests: the engine (white) picks 1.e4 among
// several, then searches; black answers e5, Nc6, a6.
void play_lost_game() {
    start_position();
    play("e4", BookChoiceMark);
    play("e5");
    play("Nf3");
    play("Nc6");
    play("Bb5");
    play("a6");
    GameLength = Ply;
}

void fill_learning_book() {
    store("e4", rec(10, 2, 3));
    store("d4", rec(8, 2, 3));
    play("e4");
    store("e5", rec(4, 3, 2));
    store("c5", rec(4, 3, 2));
    play("e5");
    play("Nf3");
    store("Nc6", rec(1, 1, 1));
}

} // namespace

TEST_F(PlayBook, LearningMarksTheChoiceAndCreditsTheReplies) {
    make_book("learn", fill_learning_book);
    play_lost_game();
    OpponentBookPly = 3;
    ASSERT_EQ(book_learn_from_game("0-1", White), 1);
    // Left after the last credited reply.
    EXPECT_EQ(Ply, 4);
    // The lesson is committed and the book let go: another reader sees it
    // at once.
    EXPECT_EQ(BookHandle, nullptr);
    EXPECT_FALSE(file_exists(journal_path(base).c_str()));
    DbHandle *own = BookHandle;
    BookHandle = book_open(base.c_str(), BookPlayCacheSets, BookLockShared);
    ASSERT_NE(BookHandle, nullptr) << BookStatusText;
    start_position();
    BookRecord r;
    ASSERT_EQ(stored("e4", &r), 1);
    EXPECT_TRUE(same_record(r, rec(10, 2, 3, BookLearnedLoss)));
    EXPECT_EQ(book_move_weight(&r, Black), 0);
    ASSERT_EQ(stored("d4", &r), 1);
    EXPECT_TRUE(same_record(r, rec(8, 2, 3)));
    play("e4");
    ASSERT_EQ(stored("e5", &r), 1);
    EXPECT_TRUE(same_record(r, rec(4, 4, 2, BookWhiteToMove)));
    ASSERT_EQ(stored("c5", &r), 1);
    EXPECT_TRUE(same_record(r, rec(4, 3, 2)));
    play("e5");
    // The engine's own searched move is not credited.
    EXPECT_EQ(stored("Nf3", &r), 0);
    play("Nf3");
    ASSERT_EQ(stored("Nc6", &r), 1);
    EXPECT_TRUE(same_record(r, rec(1, 2, 1, BookWhiteToMove)));
    play("Nc6");
    play("Bb5");
    // Beyond the opponent's last book ply nothing is learned.
    EXPECT_EQ(stored("a6", &r), 0);
    book_close(BookHandle);
    BookHandle = own;
}

TEST_F(PlayBook, LearningStaysInsideTheGameRecord) {
    // Entries behind the game's end are stale: legal moves of another game
    // that went on (Ba4 Nf6), or words that are no move here. Either way
    // the replay stops at the end of the game, the opponent's last move
    // still credited, however far OpponentBookPly reaches.
    struct Case {
        const char *What;
        int GameLength;
        MoveWord Stale[2];
    };
    const Case cases[] = {
        {"legal moves behind the end",
         6,
         {make_move_word(25, 32, 0, 0, 0), make_move_word(6, 21, 0, 0, 0)}}, // Ba4, Nf6
        {"a record claimed longer than the game",
         8,
         {make_move_word(52, 36, 0, 0, MoveDoublePush), 0}}, // e2e4, none
    };
    for (const Case &c : cases) {
        make_book("record", fill_learning_book);
        play_lost_game();
        GameLength = c.GameLength;
        OpponentBookPly = 40;
        PlyHistory[6].Move = c.Stale[0];
        PlyHistory[7].Move = c.Stale[1];
        ASSERT_EQ(book_learn_from_game("0-1", White), 1) << c.What;
        EXPECT_EQ(Ply, 6) << c.What;
        BookHandle = book_open_for_play();
        ASSERT_NE(BookHandle, nullptr) << BookStatusText;
        char fen[FenBufferSize];
        format_fen(fen);
        EXPECT_STREQ(fen, "r1bqkbnr/1ppp1ppp/p1n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R w KQkq -")
            << c.What;
        start_position();
        for (const char *m : {"e4", "e5", "Nf3", "Nc6", "Bb5"})
            play(m);
        BookRecord r;
        ASSERT_EQ(stored("a6", &r), 1) << c.What;
        EXPECT_TRUE(same_record(r, rec(0, 1, 0, BookWhiteToMove))) << c.What;
        play("a6");
        play("Ba4");
        EXPECT_EQ(stored("Nf6", &r), 0) << c.What;
        close_play_book();
    }
}

TEST_F(PlayBook, NoLessonWithoutALossOrWithTheBookHeld) {
    make_book("nolesson", fill_learning_book);
    const BookModel before = book_model(base);
    struct Case {
        const char *Result;
        int EngineSide;
    };
    // A win, a draw and an unfinished game teach nothing; the game is over
    // all the same, and play lets go of the book.
    const Case cases[] = {{"1-0", White}, {"1/2-1/2", White}, {"*", White}, {"0-1", Black}};
    for (const Case &c : cases) {
        if (BookHandle == nullptr) BookHandle = book_open_for_play();
        ASSERT_NE(BookHandle, nullptr) << BookStatusText;
        play_lost_game();
        OpponentBookPly = 3;
        EXPECT_EQ(book_learn_from_game(c.Result, c.EngineSide), 1) << c.Result;
        EXPECT_EQ(BookHandle, nullptr) << c.Result;
        EXPECT_TRUE(same_model(before, book_model(base))) << c.Result;
    }
    // Another player holds the book all along: learning waits a moment,
    // then skips it with its log line.
    LogCapture log;
    DbHandle *other = book_open(base.c_str(), BookPlayCacheSets, BookLockShared);
    ASSERT_NE(other, nullptr) << BookStatusText;
    play_lost_game();
    OpponentBookPly = 3;
    EXPECT_EQ(book_learn_from_game("0-1", White), -1);
    EXPECT_EQ(Ply, GameLength);
    book_close(other);
    EXPECT_NE(log.text().find("Book learning skipped: " + index_path(base) + ": in use"),
              std::string::npos)
        << log.text();
    EXPECT_TRUE(same_model(before, book_model(base)));
    // The book switched off: nothing to learn into, nothing opened.
    UseBook = 0;
    play_lost_game();
    EXPECT_EQ(book_learn_from_game("0-1", White), -1);
    EXPECT_EQ(Ply, GameLength);
    EXPECT_EQ(BookHandle, nullptr);
    EXPECT_TRUE(same_model(before, book_model(base)));
}

// The other player of the game lets go of the book a moment after the
// loser asks for it alone (its "result" came later): the loser waits, and
// the lesson lands.
TEST_F(PlayBook, LearningWaitsForTheOtherPlayer) {
    make_book("waits", fill_learning_book);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    fflush(stdout);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        DbHandle *winner = book_open(base.c_str(), BookPlayCacheSets, BookLockShared);
        char ready = winner != nullptr ? 'y' : 'n';
        if (write(fds[1], &ready, 1) != 1) _exit(1);
        usleep(300 * 1000);
        book_close(winner);
        _exit(0);
    }
    char ready = 0;
    ASSERT_EQ(read(fds[0], &ready, 1), 1);
    ASSERT_EQ(ready, 'y');
    play_lost_game();
    OpponentBookPly = 3;
    EXPECT_EQ(book_learn_from_game("0-1", White), 1);
    waitpid(pid, nullptr, 0);
    close(fds[0]);
    close(fds[1]);
    BookHandle = book_open_for_play();
    ASSERT_NE(BookHandle, nullptr) << BookStatusText;
    start_position();
    BookRecord r;
    ASSERT_EQ(stored("e4", &r), 1);
    EXPECT_TRUE(same_record(r, rec(10, 2, 3, BookLearnedLoss)));
}

// A book that cannot be written: play draws from it as from any other,
// and learning is skipped with its log line; the files stay as they were.
TEST_F(PlayBook, ReadOnlyBookPlaysAndLearnsNothing) {
    make_book("readonly_play", fill_learning_book);
    close_play_book();
    const std::vector<uint8_t> index = read_file(index_path(base)),
                               data = read_file(data_path(base));
    {
        WriteDenied denied(base);
        if (!denied.skip.empty()) GTEST_SKIP() << denied.skip;
        start_position();
        MoveListEntry *end = book_root_moves(MoveListEnd[0], 0);
        EXPECT_EQ(InBook, 1);
        EXPECT_EQ(end - MoveStack, 2);
        ASSERT_NE(BookHandle, nullptr);
        EXPECT_NE(BookHandle->read_only, 0);
        LogCapture log;
        play_lost_game();
        OpponentBookPly = 3;
        EXPECT_EQ(book_learn_from_game("0-1", White), -1);
        EXPECT_EQ(Ply, GameLength);
        EXPECT_NE(log.text().find("Book learning skipped: " + index_path(base) +
                                  ": the book is read-only"),
                  std::string::npos)
            << log.text();
    }
    EXPECT_EQ(read_file(index_path(base)), index);
    EXPECT_EQ(read_file(data_path(base)), data);
}

TEST_F(PlayBook, StatsCountEntriesAndPages) {
    make_book("stats", [] {});
    testing::internal::CaptureStdout();
    EXPECT_EQ(print_book_stats(BookHandle), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\n\t*** DB stats ***\n\tnum_entries:        0\n\tnum_pages:          1\n"
              "\tfill ratio:      0.00 %\n\n");
    close_play_book();
    BookHandle = fresh_book(base, BookPlayCacheSets);
    ASSERT_NE(BookHandle, nullptr);
    BookRecord r = rec(1, 0, 0);
    for (uint64_t n = 0; n < 186; n++) {
        BookKey key = ordered_key(n);
        ASSERT_EQ(btree_add_or_merge(BookHandle, &key, &r, BookRecordSize, nullptr), 1);
    }
    testing::internal::CaptureStdout();
    EXPECT_EQ(print_book_stats(BookHandle), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\n\t*** DB stats ***\n\tnum_entries:      186\n\tnum_pages:          3\n"
              "\tfill ratio:     33.51 %\n\n");
}

TEST_F(PlayBook, ClearWalksEveryRecordBelowDataFree) {
    make_book("clear", [] {
        store("e4", rec(1, 0, 0, BookNagGood | BookLearnedLoss, 9));
        store("d4", rec(1, 0, 0, BookNagAvoid));
        store("c4", rec(1, 0, 0, BookLearnedLoss, 4));
        store("a3", rec(1, 0, 0, BookNagGood));
        // A deleted move keeps its record, which is cleared as well.
        with_move("a3", [] {
            BookKey key = book_move_key();
            ASSERT_EQ(btree_delete(BookHandle, &key), 0);
        });
    });
    close_play_book();
    // Bytes behind data_free are no record of the book: the walk leaves
    // them, and its commit cuts them off.
    std::vector<uint8_t> data = read_file(data_path(base));
    size_t book_end = data.size();
    const std::vector<uint8_t> tail = {1, 0, 0, 0, 0, 0, 0, 0, 0, 9, BookNagGood, 0};
    data.insert(data.end(), tail.begin(), tail.end());
    write_file(data_path(base), data);
    BookHandle = book_open(base.c_str(), BookAdminCacheSets, BookLockExclusive);
    ASSERT_NE(BookHandle, nullptr) << BookStatusText;
    snprintf(InputLine, sizeof InputLine, "clear nags bogus learninfo");
    LineCursor = InputLine;
    next_token(CommandWord);
    book_cmd_clear(line_word_count());
    EXPECT_FALSE(file_exists(journal_path(base).c_str()));
    BookRecord r;
    ASSERT_EQ(stored("e4", &r), 1);
    EXPECT_TRUE(same_record(r, rec(1, 0, 0, 0, 9))); // acd stays
    ASSERT_EQ(stored("d4", &r), 1);
    EXPECT_TRUE(same_record(r, rec(1, 0, 0)));
    ASSERT_EQ(stored("c4", &r), 1);
    EXPECT_TRUE(same_record(r, rec(1, 0, 0, 0, 4)));
    data = read_file(data_path(base));
    ASSERT_EQ(data.size(), book_end);
    // The orphan record (the fourth) lost its mark too.
    BookRecord orphan;
    book_decode_record(&data[4 + 3 * BookRecordSize], &orphan);
    EXPECT_TRUE(same_record(orphan, rec(1, 0, 0)));
    // "clear cap" then takes the analysis away.
    snprintf(InputLine, sizeof InputLine, "clear cap");
    LineCursor = InputLine;
    next_token(CommandWord);
    book_cmd_clear(line_word_count());
    ASSERT_EQ(stored("e4", &r), 1);
    EXPECT_TRUE(same_record(r, rec(1, 0, 0)));
}
