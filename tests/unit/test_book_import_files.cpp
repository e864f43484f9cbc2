// The importers on hostile and missing files, and imports that fail part
// way: each ends with a clear message and no crash or hang, and the book
// stays sound; an import that cannot finish leaves the book as it was
// before it.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "board/board.h"
#include "book/book.h"
#include "interface/interface.h"
#include "tests/unit/book_support.h"
#include "tests/unit/import_support.h"

namespace {

const std::string Start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
const std::string LongLine(1 << 20, 'e');
const char *const LineTooLong = "Error!!! (Line exceeds maximum legnth)\n";
const char *const BookUnchanged = ". The book is as it was before the import.\n";

enum class Kind { Pgn, OneLine, Fbk, Beowulf, Analysis };

int import_pgn(DbHandle *dbh, const char *name) {
    return import_pgn_games(dbh, name, DefaultPlyLimit);
}

Importer importer_of(Kind kind) {
    switch (kind) {
    case Kind::Pgn:
        return import_pgn;
    case Kind::OneLine:
        return import_one_line_games;
    case Kind::Fbk:
        return import_fbk_tree;
    case Kind::Beowulf:
        return import_beowulf_book;
    case Kind::Analysis:
        return import_cap_epd;
    }
    return nullptr;
}

const char *name_of(Kind kind) {
    static const char *const Names[] = {"PGN", "one game per line", ".fbk", "beowulf", "EPD"};
    return Names[static_cast<int>(kind)];
}

std::string garbage(size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    std::string bytes(size, '\0');
    for (char &c : bytes)
        c = static_cast<char>(rng());
    return bytes;
}

// A book of some entries, closed, and what it holds.
BookModel old_book(const std::string &base) {
    DbHandle *dbh = fresh_book(base, 16);
    EXPECT_NE(dbh, nullptr) << BookStatusText;
    const std::string pgn = base + ".pgn";
    write_text(pgn, random_games(30, 20, 5, false));
    testing::internal::CaptureStdout();
    EXPECT_EQ(import_pgn_games(dbh, pgn.c_str(), DefaultPlyLimit), ImportDone);
    testing::internal::GetCapturedStdout();
    std::remove(pgn.c_str());
    BookModel model = checked_contents(dbh);
    EXPECT_EQ(book_close(dbh), 0) << BookStatusText;
    return model;
}

} // namespace

// Garbage, lines of a megabyte and files without a final line feed: a
// message where one is due, the lines that can be read imported, the book
// sound on disk afterwards.
TEST(BookImportFiles, HostileFiles) {
    struct Case {
        Kind kind;
        const char *what;
        std::string text;
        int result;
        const char *message; // in the output; null for none
        int entries;         // -1: whatever the garbage gives
    };
    const std::string start = Start + "\n";
    const Case cases[] = {
        {Kind::Pgn, "binary garbage", garbage(1 << 16, 1), ImportDone,
         "WARNING! PGN File contained ", -1},
        {Kind::OneLine, "binary garbage", garbage(1 << 16, 2), ImportDone,
         "WARNING! File contained ", -1},
        {Kind::Fbk, "binary garbage", garbage(1 << 16, 3), ImportIllegalMove,
         "Error reading move: ", -1},
        {Kind::Beowulf, "binary garbage", garbage(1 << 16, 4), ImportDone,
         "WARNING! File contained ", -1},
        {Kind::Analysis, "binary garbage", garbage(1 << 16, 5), ImportDone,
         "WARNING! File contained ", -1},
        {Kind::Pgn, "a line of 1 MB between two games",
         "[Result \"1-0\"]\n\n1. e4 e5 1-0\n\n" + LongLine + "\n\n1. d4 1-0\n", ImportDone,
         LineTooLong, 3},
        {Kind::OneLine, "a line of 1 MB", "e4\n" + LongLine + "\nd4\n", ImportDone, LineTooLong, 1},
        {Kind::Beowulf, "a position line of 1 MB",
         start + "e4{1}\n" + LongLine + "\n" + start + "d4{2}\n", ImportDone, LineTooLong, 1},
        {Kind::Beowulf, "a moves line of 1 MB", start + LongLine + "\n" + start + "d4{2}\n",
         ImportDone, LineTooLong, 1},
        {Kind::Analysis, "a line of 1 MB",
         Start + " pv e4;\n" + LongLine + "\n" + Start + " pv d4;\n", ImportDone, LineTooLong, 1},
        {Kind::Pgn, "no final line feed", "[Result \"1-0\"]\n\n1. e4 e5 1-0", ImportDone, nullptr,
         2},
        {Kind::OneLine, "no final line feed", "e4 e5", ImportDone, nullptr, 2},
        {Kind::Beowulf, "no final line feed", start + "e4{1} d4{2}", ImportDone, nullptr, 2},
        {Kind::Analysis, "no final line feed", Start + " acd 3; ce 4; pv e4", ImportDone, nullptr,
         1},
        {Kind::Fbk, "a lone byte", std::string(1, '\x0C'), ImportDone,
         "WARNING! The file ends in half a record: its last byte was not read\n", 0},
        {Kind::Beowulf, "a pair cut short", start, ImportDone, nullptr, 0},
        {Kind::Analysis, "numbers of a hundred digits",
         Start + " acd " + std::string(100, '9') + "; ce -" + std::string(100, '9') + "; pv e4;\n",
         ImportDone, nullptr, 1},
    };
    const std::string dir = scratch_directory("import_hostile");
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(name_of(c.kind)) + ": " + c.what);
        const std::string base = scratch_book("import_hostile");
        DbHandle *dbh = fresh_book(base, 16);
        ASSERT_NE(dbh, nullptr);
        const std::string path = dir + "/input";
        write_text(path, c.text);
        ImportOutput out = run_importer(importer_of(c.kind), dbh, path);
        EXPECT_EQ(out.result, c.result) << out.screen.substr(0, 2000);
        if (c.message != nullptr) {
            EXPECT_NE(out.screen.find(c.message), std::string::npos) << out.screen.substr(0, 2000);
        }
        const BookModel model = checked_contents(dbh);
        if (c.entries >= 0) {
            EXPECT_EQ(model.size(), static_cast<size_t>(c.entries));
        }
        ASSERT_EQ(book_close(dbh), 0) << BookStatusText;
        EXPECT_TRUE(same_model(reopened(base), model));
    }
    write_start_position();
    setup_position(1);
}

// A file that is missing or cannot be read, or a book that may not be
// changed: the message, and the book as it was.
TEST(BookImportFiles, FilesThatCannotBeRead) {
    const std::string dir = scratch_directory("import_unreadable");
    const std::string base = scratch_book("import_unreadable");
    const BookModel before = old_book(base);
    struct Case {
        Kind kind;
        std::string path;
        int lock;
        std::string message;
    };
    const std::string missing = dir + "/missing";
    std::vector<Case> cases = {
        {Kind::Pgn, missing, BookLockExclusive, "Error opening file\n"},
        {Kind::OneLine, missing, BookLockExclusive, "Error opening file\n"},
        {Kind::Analysis, missing, BookLockExclusive, "Error opening file\n"},
        {Kind::Beowulf, missing, BookLockExclusive, "Error opening file '" + missing + "'\n"},
        {Kind::Fbk, missing, BookLockExclusive, "Non existent .fbk file\n"},
    };
    // A directory is refused; a file of the kernel's opens, as a regular
    // file, and its reading fails.
    for (Kind kind : {Kind::Pgn, Kind::OneLine, Kind::Fbk, Kind::Beowulf, Kind::Analysis}) {
        cases.push_back(
            {kind, dir, BookLockExclusive, "Error: " + dir + " is not a regular file\n"});
        cases.push_back(
            {kind, "/proc/self/mem", BookLockExclusive,
             std::string("Error: cannot read /proc/self/mem: Input/output error") + BookUnchanged});
    }
    // A book opened for reading only is not changed.
    const std::string games = dir + "/games";
    write_text(games, "e4 e5\n");
    for (Kind kind : {Kind::Pgn, Kind::OneLine, Kind::Fbk, Kind::Beowulf, Kind::Analysis})
        cases.push_back({kind, games, BookLockShared,
                         "Error: " + index_path(base) + ": opened for reading only\n"});
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(name_of(c.kind)) + ": " + c.path);
        DbHandle *dbh = book_open(base.c_str(), 16, c.lock);
        ASSERT_NE(dbh, nullptr) << BookStatusText;
        ImportOutput out = run_importer(importer_of(c.kind), dbh, c.path);
        EXPECT_EQ(out.result, ImportStopped);
        EXPECT_EQ(out.screen, c.message);
        EXPECT_TRUE(same_model(checked_contents(dbh), before));
        ASSERT_EQ(book_close(dbh), 0) << BookStatusText;
        EXPECT_TRUE(same_model(reopened(base), before));
    }
    write_start_position();
    setup_position(1);
}

namespace {

// Imports path in a child process whose files may not grow past limit
// bytes, with a page cache of sets sets (with one, pages are written while
// the import runs); what it printed and how it ended.
std::string import_with_file_limit(Kind kind, const std::string &base, const std::string &path,
                                   int sets, rlim_t limit, int *status) {
    return run_with_file_limit(
        base + ".out", limit,
        [&] {
            DbHandle *dbh = book_open(base.c_str(), sets, BookLockExclusive);
            if (dbh == nullptr) return 11;
            return importer_of(kind)(dbh, path.c_str()) == ImportStopped ? 0 : 1;
        },
        status);
}

} // namespace

// A book file that cannot grow stops the import, while it runs (a page
// evicted from the cache) or at its commit: the message, and the book of
// before the import.
TEST(BookImportFiles, BookThatCannotGrow) {
    const std::string dir = scratch_directory("import_full");
    // The games make some 70 pages and 9,000 records: far more than the
    // limit.
    constexpr rlim_t Limit = 40000;
    struct Case {
        Kind kind;
        bool one_per_line;
        int sets;
    } cases[] = {
        {Kind::Pgn, false, 1},
        {Kind::OneLine, true, 1},
        {Kind::Pgn, false, BookAdminCacheSets},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(name_of(c.kind)) + ", " + std::to_string(c.sets) + " sets");
        const std::string base = scratch_book("import_full");
        const BookModel before = old_book(base);
        const std::string path = dir + "/games";
        write_text(path, random_games(400, 30, 11, c.one_per_line));
        int status = 0;
        const std::string out = import_with_file_limit(c.kind, base, path, c.sets, Limit, &status);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << ": " << out;
        EXPECT_NE(out.find("File too large"), std::string::npos) << out;
        EXPECT_NE(out.find(BookUnchanged), std::string::npos) << out;
        EXPECT_EQ(out.find("Done."), std::string::npos) << out;
        EXPECT_TRUE(same_model(reopened(base), before));
    }
}
