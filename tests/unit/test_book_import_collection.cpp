// Imports at scale: the shared collection of real games imported into a
// book built from another part of it gives the book built from the whole;
// and an import killed with SIGKILL at random moments, after which the book
// must open sound and be either the book before the import or the one
// after it.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "board/board.h"
#include "book/book.h"
#include "platform/platform.h"
#include "search/search.h"
#include "tests/unit/book_support.h"
#include "tests/unit/import_support.h"

namespace {

const char *const Collection = ZORBEL_SHARED_DATA "/games.pgn";
constexpr int KillRounds = 12;
constexpr int KilledGames = 6000;

// Copies the games of from numbered first to last - 1 (from 0, counted by
// their Event tags) to to, byte for byte; the games copied.
long copy_games(const char *from, const std::string &to, long first, long last) {
    FILE *in = fopen(from, "rb");
    FILE *out = fopen(to.c_str(), "wb");
    static char line[1 << 16];
    long game = -1, copied = 0;
    while (in && out && fgets(line, sizeof line, in)) {
        if (strncmp(line, "[Event ", 7) == 0) {
            game++;
            if (game >= last) break;
            if (game >= first) copied++;
        }
        if (game >= first) fputs(line, out);
    }
    if (in) fclose(in);
    if (out) fclose(out);
    return copied;
}

// Builds pgn without culling into a new book at base from the working
// directory dir, and closes it; 0 on success.
int build_unculled(const std::string &base, const std::string &dir, const std::string &pgn) {
    DbHandle *dbh = fresh_book(base, BookAdminCacheSets);
    if (dbh == nullptr) return -1;
    char old[4096];
    if (getcwd(old, sizeof old) == nullptr || chdir(dir.c_str()) != 0) return -1;
    int result = -1;
    capture_build(dbh, pgn, DefaultPlyLimit, 0, &result);
    if (chdir(old) != 0) result = -1;
    if (book_close(dbh) != 0) result = -1;
    return result;
}

// The checked tree of the book at base.
BookModel contents(const std::string &base) {
    DbHandle *dbh = book_open(base.c_str(), 64, BookLockExclusive);
    EXPECT_NE(dbh, nullptr) << BookStatusText;
    if (dbh == nullptr) return BookModel();
    BookModel model = checked_contents(dbh);
    book_close(dbh);
    return model;
}

} // namespace

// Half the collection built, the other half imported: the book of the
// whole, key for key, with the same counts and flags.
TEST(BookImportCollection, ImportCompletesABuild) {
    if (access(Collection, R_OK) != 0)
        GTEST_SKIP() << "no shared game collection at " << Collection;
    const std::string dir = scratch_directory("import_collection");
    const std::string first = dir + "/first.pgn", second = dir + "/second.pgn";
    const long half = copy_games(Collection, first, 0, 11543);
    const long rest = copy_games(Collection, second, 11543, 1L << 30);
    ASSERT_EQ(half, 11543);
    ASSERT_GT(rest, 11000);

    const std::string whole_base = scratch_book("import_whole");
    ASSERT_EQ(build_unculled(whole_base, dir, Collection), 0);
    const BookModel whole = contents(whole_base);
    remove_book(whole_base);

    const std::string base = scratch_book("import_completed");
    ASSERT_EQ(build_unculled(base, dir, first), 0);
    DbHandle *dbh = book_open(base.c_str(), BookAdminCacheSets, BookLockExclusive);
    ASSERT_NE(dbh, nullptr) << BookStatusText;
    testing::internal::CaptureStdout();
    EXPECT_EQ(import_pgn_games(dbh, second.c_str(), DefaultPlyLimit), ImportDone);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("WARNING!"), std::string::npos);
    ASSERT_EQ(book_close(dbh), 0) << BookStatusText;
    const BookModel completed = contents(base);
    EXPECT_EQ(completed.size(), whole.size());
    EXPECT_TRUE(same_model(completed, whole));
    remove_book(base);
    write_start_position();
    setup_position(1);
}

namespace {

// Moments of an import, as the child's output shows them.
const char *const ChildReady = "child ready\n";
const char *const ChildDone = "child done\n";

// Starts a child that opens the book at base with a small page cache, so
// that pages reach the files while the import runs, imports pgn and says
// so.
OutputChild start_import(const std::string &base, const std::string &pgn) {
    return start_output_child([&base, &pgn]() {
        DbHandle *dbh = book_open(base.c_str(), 16, BookLockExclusive);
        if (dbh == nullptr) return 2;
        fputs(ChildReady, stdout);
        int r = import_pgn_games(dbh, pgn.c_str(), DefaultPlyLimit);
        if (r == ImportDone) fputs(ChildDone, stdout);
        book_close(dbh);
        return r == ImportDone ? 0 : 3;
    });
}

} // namespace

// An import killed at any moment leaves the book it started from, or the
// finished one once it has committed; never a mix. Half the kills fall
// anywhere, half while the import commits, where the book must be rolled
// back from the journal.
TEST(BookImportCollection, KilledAtRandomMoments) {
    const std::string dir = scratch_directory("import_killed");
    const std::string pgn = dir + "/games.pgn";
    write_text(pgn, random_games(KilledGames, 30, 77, false));
    const char *const LastProgress = "\rFinished parsing GAME 6000";
    // The book before: a small one of its own.
    const std::string base = scratch_book("import_killed");
    {
        DbHandle *dbh = fresh_book(base, 16);
        ASSERT_NE(dbh, nullptr);
        const std::string small = dir + "/small.pgn";
        write_text(small, random_games(50, 20, 78, false));
        testing::internal::CaptureStdout();
        ASSERT_EQ(import_pgn_games(dbh, small.c_str(), DefaultPlyLimit), ImportDone);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(book_close(dbh), 0);
    }
    const BookModel before = contents(base);
    const std::vector<uint8_t> index = read_file(index_path(base)),
                               data = read_file(data_path(base));
    // The book after a whole import, how long the import takes and how long
    // its commit.
    const std::string finished_base = scratch_book("import_finished");
    write_file(index_path(finished_base), index);
    write_file(data_path(finished_base), data);
    OutputChild whole = start_import(finished_base, pgn);
    ASSERT_TRUE(wait_for_output(&whole, ChildReady));
    const uint32_t started = tick_count_ms();
    ASSERT_TRUE(wait_for_output(&whole, LastProgress)) << whole.seen.substr(0, 2000);
    const uint32_t committing = tick_count_ms();
    ASSERT_TRUE(wait_for_output(&whole, ChildDone)) << whole.seen.substr(0, 2000);
    const uint32_t duration = tick_count_ms() - started + 1,
                   commit = tick_count_ms() - committing + 1;
    finish_child(&whole);
    const BookModel finished = contents(finished_base);
    remove_book(finished_base);
    ASSERT_GT(finished.size(), before.size());

    std::mt19937 rng(1414);
    int rolled_back = 0;
    for (int round = 0; round < KillRounds; round++) {
        write_file(index_path(base), index);
        write_file(data_path(base), data);
        std::remove(journal_path(base).c_str());
        OutputChild child = start_import(base, pgn);
        ASSERT_TRUE(wait_for_output(&child, ChildReady)) << "the child did not start";
        const bool in_commit = round % 2 == 1;
        if (in_commit) wait_for_output(&child, LastProgress);
        const uint32_t delay = rng() % (in_commit ? commit : duration);
        sleep_ms(static_cast<int>(delay));
        kill(child.pid, SIGKILL);
        finish_child(&child);
        const bool returned = child.seen.find(ChildDone) != std::string::npos;

        SCOPED_TRACE("round " + std::to_string(round) + ", killed " + std::to_string(delay) +
                     " ms after " + (in_commit ? "the last game" : "the start") + "; import " +
                     std::to_string(duration) + " ms, commit " + std::to_string(commit) + " ms");
        rolled_back += file_exists(journal_path(base).c_str()) == 1;
        const BookModel found = contents(base);
        EXPECT_EQ(file_exists(journal_path(base).c_str()), 0);
        const bool is_before = same_model(found, before), is_finished = same_model(found, finished);
        EXPECT_TRUE(is_before || is_finished) << found.size() << " entries";
        if (returned) {
            EXPECT_TRUE(is_finished) << "the import returned but its book is not there";
        }
    }
    EXPECT_GT(rolled_back, 0) << "no kill fell while the book was being changed";
    remove_book(base);
    write_start_position();
    setup_position(1);
}
