// Imports at scale: the shared collection of real games imported into a
// book built from another part of it gives the book built from the whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "board/board.h"
#include "book/book.h"
#include "search/search.h"
#include "tests/unit/book_support.h"
#include "tests/unit/import_support.h"

namespace {

const char *const Collection = ZORBEL_SHARED_DATA "/games.pgn";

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
    const BookModel whole = reopened(whole_base);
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
    const BookModel completed = reopened(base);
    EXPECT_EQ(completed.size(), whole.size());
    EXPECT_TRUE(same_model(completed, whole));
    remove_book(base);
    write_start_position();
    setup_position(1);
}
