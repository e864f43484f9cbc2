// Book building: the "build" command line, the known answers of small
// collections, the run sorter against an in-memory map over many runs and
// merge passes, the culling rule, and builds that fail part way (no PGN
// file, no room for the run files, a full disk, a book that cannot be
// written) or find nothing to store, each of which must leave the old book
// as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "book/book.h"
#include "interface/interface.h"
#include "platform/platform.h"
#include "tests/unit/book_support.h"
#include "tests/unit/import_support.h"
#include "tests/unit/support.h"

namespace {

const std::string Fixtures = ZORBEL_FIXTURES "/book/build/";
const std::string ThirtyPlies = Fixtures + "game_30_plies.pgn";
const std::string SevenGames = Fixtures + "seven_games.pgn";

// Runs body with dir as the working directory.
template <typename Body> void in_directory(const std::string &dir, Body body) {
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0) << dir;
    body();
    ASSERT_EQ(chdir(old), 0);
}

// A book at base whose tree holds model, closed.
void make_old_book(const std::string &base, const BookModel &model) {
    DbHandle *dbh = fresh_book(base, 16);
    ASSERT_NE(dbh, nullptr) << BookStatusText;
    std::string pairs = base + ".pairs";
    write_pairs(pairs, model);
    testing::internal::CaptureStdout();
    ASSERT_EQ(btree_bulk_load(dbh, pairs.c_str()), 0) << BookStatusText;
    testing::internal::GetCapturedStdout();
    std::remove(pairs.c_str());
    ASSERT_EQ(book_close(dbh), 0) << BookStatusText;
}

BookModel some_old_entries() {
    BookModel model;
    for (uint64_t n = 0; n < 40; n++)
        model[key_bytes(scattered_key(n))] = record_of(n);
    return model;
}

} // namespace

// ---------------------------------------------------------------------------
// The command line
// ---------------------------------------------------------------------------

// The options in either order, a later word winning, "w" without a number;
// without a book open the settings are still shown. No file name is an
// error on the error stream.
TEST(BookBuildCommand, FileNameAndOptionsInAnyOrder) {
    struct Case {
        const char *line;
        const char *out;
        const char *err;
    } cases[] = {
        {"build g.pgn", "maxply: 25, wpct: 20\nError: no book is open\n", ""},
        {"build g.pgn 30 w 10", "maxply: 30, wpct: 10\nError: no book is open\n", ""},
        {"build g.pgn w 10 30", "maxply: 30, wpct: 10\nError: no book is open\n", ""},
        {"build   g.pgn  12 40 w 5 w", "maxply: 40, wpct: 5\nError: no book is open\n", ""},
        {"build g.pgn w -3 abc", "maxply: 0, wpct: -3\nError: no book is open\n", ""},
        {"build", "", "Error: PGN file name required\n"},
        {"build    ", "", "Error: PGN file name required\n"},
    };
    ASSERT_EQ(BookHandle, nullptr);
    for (const Case &c : cases) {
        snprintf(InputLine, sizeof InputLine, "%s", c.line);
        LineCursor = InputLine + 5;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(book_cmd_build(line_word_count()), 1);
        std::string err = testing::internal::GetCapturedStderr();
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, c.out) << c.line;
        EXPECT_EQ(err, c.err) << c.line;
        EXPECT_EQ(*LineCursor, '\0') << c.line << ": the line is consumed";
    }
    std::string long_name(256, 'x');
    snprintf(InputLine, sizeof InputLine, "build %s", long_name.c_str());
    LineCursor = InputLine + 5;
    testing::internal::CaptureStdout();
    book_cmd_build(2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error: a word of the command is longer than 255 characters\n");
    reset_input();
}

// ---------------------------------------------------------------------------
// Known answers
// ---------------------------------------------------------------------------

// One game of 30 plies: with the default ply limit the positions after
// plies 1 to 24 are paired, half of them made by each side. A single run
// gives the whole message sequence, and nothing of the run files is left.
TEST(BookBuild, OneGameKnownAnswers) {
    struct Case {
        const char *result;
        int ply_limit;
        int win_percent;
        int sorted;
        int rejected;
    } cases[] = {
        {"1-0", 25, 20, 12, 12},                             // black's moves all lost
        {"1/2-1/2", 25, 20, 24, 0},                          // draws play no part
        {"0-1", 25, 20, 12, 12},    {"*", 25, 20, 24, 0},    // no result, no counts
        {"1-0", 25, 0, 24, 0},                               // no culling
        {"1-0", 25, -7, 24, 0},     {"1-0", 31, 20, 15, 15}, // every ply of the game
        {"1-0", 2, 20, 1, 0},                                // the first ply only
    };
    const std::string dir = scratch_directory("build_one_game");
    const std::string pgn = dir + "/game.pgn";
    const std::string game = file_text(ThirtyPlies);
    const std::string tag = "[Result \"1-0\"]";
    ASSERT_NE(game.find(tag), std::string::npos);
    for (const Case &c : cases) {
        std::string text = game;
        text.replace(text.find(tag), tag.size(), std::string("[Result \"") + c.result + "\"]");
        write_file(pgn, std::vector<uint8_t>(text.begin(), text.end()));
        const std::string base = scratch_book("build_one_game");
        DbHandle *dbh = fresh_book(base, 16);
        ASSERT_NE(dbh, nullptr);
        std::string out;
        int result = -1;
        in_directory(dir,
                     [&] { out = capture_build(dbh, pgn, c.ply_limit, c.win_percent, &result); });
        SCOPED_TRACE(std::string(c.result) + " ply " + std::to_string(c.ply_limit) + " wpct " +
                     std::to_string(c.win_percent));
        EXPECT_EQ(result, 0) << out;
        char sorted[128];
        snprintf(sorted, sizeof sorted, "Records sorted: %d. Rejected: %d\n", c.sorted, c.rejected);
        EXPECT_NE(out.find(sorted), std::string::npos) << out;
        BookModel model;
        TreeShape shape{};
        ASSERT_TRUE(read_whole_tree(dbh, &model));
        EXPECT_EQ(check_tree(dbh, model, &shape), "");
        EXPECT_EQ(shape.keys, static_cast<uint64_t>(c.sorted));
        EXPECT_EQ(shape.pages, 1u);
        EXPECT_EQ(build_leftovers(dir), "");
        ASSERT_EQ(book_close(dbh), 0);
        // What was committed is what a later open finds.
        EXPECT_EQ(reopened(base).size(), static_cast<size_t>(c.sorted));
        if (std::strcmp(c.result, "1-0") == 0 && c.ply_limit == 25 && c.win_percent == 20) {
            EXPECT_EQ(out, "\rFinished parsing GAME 1\n"
                           "Merging temporary files...\n"
                           "\nlast step..."
                           "\n file1.tmp <-   file0.tmp"
                           "\n\nMerge process finished. Records sorted: 12. Rejected: 12\n"
                           "Bulk-loading B-tree from file1.tmp...\n"
                           "Book creation finished.\n");
        }
    }
}

// Seven games through 1. e4: 4 won by white, 2 by black, 1 drawn. The
// entry of e4 folds all seven; the old tree is not merged in.
TEST(BookBuild, SevenGamesFoldIntoOneEntry) {
    const std::string dir = scratch_directory("build_seven");
    const std::string base = scratch_book("build_seven");
    const KeyBytes e4 = line_key(nullptr, "e4");
    BookModel old = some_old_entries();
    BookRecord ten_wins{};
    ten_wins.white_wins = 10;
    old[e4] = ten_wins;
    make_old_book(base, old);
    DbHandle *dbh = book_open(base.c_str(), 16, BookLockExclusive);
    ASSERT_NE(dbh, nullptr);
    int result = -1;
    std::string out;
    in_directory(dir, [&] { out = capture_build(dbh, SevenGames, 25, 20, &result); });
    EXPECT_EQ(result, 0) << out;
    EXPECT_NE(out.find("\rFinished parsing GAME 7\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Records sorted: 9. Rejected: 6\n"), std::string::npos) << out;
    ASSERT_EQ(book_close(dbh), 0);

    BookModel built = reopened(base);
    EXPECT_EQ(built.size(), 9u);
    ASSERT_EQ(built.count(e4), 1u);
    const BookRecord &r = built[e4];
    EXPECT_EQ(r.white_wins, 4);
    EXPECT_EQ(r.black_wins, 2);
    EXPECT_EQ(r.draws, 1);
    EXPECT_EQ(r.flags, 0);
    // Black's winning and drawing replies stay, its losing ones are culled,
    // and so are white's moves in the games black won; a move of black's
    // carries the flag of white to move after it.
    struct Probe {
        const char *moves;
        bool kept;
        uint8_t flags;
    } probes[] = {
        {"e4 d5", true, 0x80}, {"e4 e5", false, 0},      {"e4 g6", true, 0x80},
        {"e4 g6 d4", true, 0}, {"e4 d5 exd5", false, 0},
    };
    for (const Probe &p : probes) {
        KeyBytes key = line_key(nullptr, p.moves);
        EXPECT_EQ(built.count(key), p.kept ? 1u : 0u) << p.moves;
        if (p.kept && built.count(key)) {
            EXPECT_EQ(built[key].flags, p.flags) << p.moves;
        }
    }
    for (const auto &entry : old)
        if (entry.first != e4) {
            EXPECT_EQ(built.count(entry.first), 0u) << "old entry kept";
        }
}

// A user's own file0.tmp and a link named file1.tmp in the working
// directory are neither written nor followed.
TEST(BookBuild, OwnFilesOfTheRunNamesAreUntouched) {
    const std::string dir = scratch_directory("build_own_files");
    write_file(dir + "/file0.tmp", {'m', 'i', 'n', 'e'});
    write_file(dir + "/target", {'t'});
    ASSERT_EQ(symlink("target", (dir + "/file1.tmp").c_str()), 0);
    const std::string base = scratch_book("build_own_files");
    DbHandle *dbh = fresh_book(base, 16);
    ASSERT_NE(dbh, nullptr);
    int result = -1;
    std::string out;
    in_directory(dir, [&] { out = capture_build(dbh, ThirtyPlies, 25, 20, &result); });
    EXPECT_EQ(result, 0) << out;
    ASSERT_EQ(book_close(dbh), 0);
    EXPECT_EQ(file_text(dir + "/file0.tmp"), "mine");
    EXPECT_EQ(file_text(dir + "/target"), "t");
    char link[64] = {};
    EXPECT_GT(readlink((dir + "/file1.tmp").c_str(), link, sizeof link - 1), 0);
    EXPECT_STREQ(link, "target");
    EXPECT_EQ(build_leftovers(dir), "file0.tmp\nfile1.tmp\n");
    EXPECT_EQ(reopened(base).size(), 12u);
}

// A faulty game among 150: its details go to the log when one is open, as
// the warning says; without a log they are shown on the screen, on a line
// of their own after the progress line, and the warning points there.
TEST(BookBuild, FaultyGamesWithAndWithoutALog) {
    const std::string dir = scratch_directory("build_faulty");
    const std::string game = file_text(ThirtyPlies);
    std::string games;
    for (int i = 0; i < 150; i++)
        games += (i == 120 ? "[Result \"0-1\"]\n\n1. e4 Qxx9 0-1\n" : game) + "\n";
    const std::string pgn = dir + "/games.pgn";
    write_file(pgn, std::vector<uint8_t>(games.begin(), games.end()));
    const std::string detail = "Error parsing move: 'Qxx9' at line 1. e4 Qxx9 0-1\n";
    for (bool logging : {false, true}) {
        SCOPED_TRACE(logging ? "log" : "no log");
        const std::string base = scratch_book("build_faulty");
        DbHandle *dbh = fresh_book(base, 16);
        ASSERT_NE(dbh, nullptr);
        std::string out, log;
        int result = -1;
        {
            LogCapture capture(logging);
            in_directory(dir, [&] { out = capture_build(dbh, pgn, 25, 20, &result); });
            log = capture.text();
        }
        EXPECT_EQ(result, 0) << out;
        ASSERT_EQ(book_close(dbh), 0);
        if (logging) {
            EXPECT_EQ(out.find("Error parsing"), std::string::npos) << out;
            EXPECT_NE(log.find(detail), std::string::npos) << log;
            EXPECT_NE(out.find("Book creation finished.\nWARNING! PGN File contained 1 error(s). "
                               "See zorbel.log for details\n"),
                      std::string::npos)
                << out;
        } else {
            EXPECT_NE(out.find("\rFinished parsing GAME 100\n" + detail), std::string::npos) << out;
            EXPECT_NE(out.find("Book creation finished.\nWARNING! PGN File contained 1 error(s). "
                               "See above for details\n"),
                      std::string::npos)
                << out;
        }
        remove_book(base);
    }
}

// ---------------------------------------------------------------------------
// Culling
// ---------------------------------------------------------------------------

// The side that made the move keeps it while wins * 100 / wpct reach its
// losses; draws do not count; wpct 0 or below keeps everything.
TEST(BookBuild, CullingRule) {
    struct Case {
        int percent;
        bool black_moved;
        uint16_t white_wins, black_wins, draws;
        int kept;
    } cases[] = {
        {20, false, 1, 5, 0, 1},    {20, false, 1, 6, 0, 0},         {20, false, 0, 0, 9, 1},
        {20, false, 0, 1, 50, 0},   {20, true, 5, 1, 0, 1},          {20, true, 6, 1, 0, 0},
        {20, true, 6, 0, 0, 0},     {100, false, 3, 3, 0, 1},        {100, false, 3, 4, 0, 0},
        {30, false, 1, 3, 0, 1},    {30, false, 1, 4, 0, 0},         {0, false, 0, 65535, 0, 1},
        {-1, true, 65535, 0, 0, 1}, {20, false, 65535, 65535, 0, 1},
    };
    for (const Case &c : cases) {
        BookRecord r{};
        r.white_wins = c.white_wins;
        r.black_wins = c.black_wins;
        r.draws = c.draws;
        r.flags = c.black_moved ? 0x80 | 2 : 1;
        wpct = c.percent;
        EXPECT_EQ(keep_position_for_book(&r), c.kept)
            << "wpct " << c.percent << (c.black_moved ? " black " : " white ") << c.white_wins
            << "/" << c.black_wins;
    }
    wpct = DefaultWinPercent;
}

// ---------------------------------------------------------------------------
// The run sorter against a map
// ---------------------------------------------------------------------------

namespace {

// Counts and flags of a key as the reference folds them, without limit.
struct Totals {
    uint32_t white, black, draws;
    uint8_t flags;
};

// The merge test's own last-pass filter: it sees each key's folded record
// once, so a filter applied to partial records would show.
int keep_unless_draws_divisible_by_3(const BookRecord *record) {
    return record->draws % 3 != 0;
}

uint16_t held(uint32_t n) {
    return static_cast<uint16_t>(n > 65535 ? 65535 : n);
}

} // namespace

// Random pairs from a small key space, with counts that overflow 16 bits
// when folded, through run lists of several limits: the sorted file holds
// exactly the map's keys in byte order with saturated counts and ORed
// flags, filtered once at the end. Small limits make dozens of runs, equal
// keys in many of them, and three or more merge passes.
TEST(BookBuildSort, ManyRunsAndPassesGiveTheMapsEntries) {
    struct Case {
        int32_t limit;
        int pairs;
        uint64_t keys;
        int least_runs;
    } cases[] = {
        {1, 3000, 200, 64},
        {2, 3000, 200, 64},
        {7, 5000, 400, 64},
        {64, 20000, 3000, 17},
        {DefaultRunListLimit, 20000, 3000, 1},
    };
    const std::string dir = scratch_directory("build_sort");
    for (const Case &c : cases) {
        SCOPED_TRACE("limit " + std::to_string(c.limit));
        std::mt19937_64 rng(static_cast<uint64_t>(c.limit) * 31 + 7);
        std::map<KeyBytes, Totals> reference;
        RunSorter sorter;
        std::string out;
        std::vector<uint8_t> sorted;
        RunListLimit = c.limit;
        in_directory(dir, [&] {
            ASSERT_EQ(sorter_create(&sorter), 0) << sorter.failure;
            for (int i = 0; i < c.pairs; i++) {
                uint64_t k = rng() % c.keys;
                KeyBytes key = key_bytes(scattered_key(k));
                BookRecord r{};
                r.white_wins = static_cast<uint16_t>(rng() % 20000);
                r.black_wins = static_cast<uint16_t>(rng() % 3);
                r.draws = static_cast<uint16_t>(rng() % 7);
                r.flags = static_cast<uint8_t>((rng() % 3) | ((k & 1) << 7));
                Totals &t = reference[key];
                t.white += r.white_wins;
                t.black += r.black_wins;
                t.draws += r.draws;
                t.flags |= r.flags;
                BookKey bk = key_of(key);
                ASSERT_EQ(run_generator_add(&sorter, &bk, &r, BookRecordSize, merge_book_records),
                          0);
            }
            testing::internal::CaptureStdout();
            int merged =
                merge_run_files(&sorter, merge_book_records, keep_unless_draws_divisible_by_3);
            out = testing::internal::GetCapturedStdout();
            ASSERT_EQ(merged, 0) << sorter.failure;
            const RunFile *file = sorter.current;
            sorted.resize(file->size);
            EXPECT_EQ(file_read_at(file->fd, sorted.data(), sorted.size(), 0),
                      static_cast<int64_t>(sorted.size()));
            sorter_release(&sorter);
        });
        RunListLimit = DefaultRunListLimit;
        EXPECT_EQ(build_leftovers(dir), "");

        // The runs made: the first output is numbered after them.
        int runs = 0;
        const size_t arrow = out.find(" <- ");
        ASSERT_NE(arrow, std::string::npos) << out;
        ASSERT_EQ(sscanf(out.c_str() + out.rfind('\n', arrow), " file%d.tmp", &runs), 1) << out;
        EXPECT_GE(runs, c.least_runs) << out.substr(0, 400);
        EXPECT_EQ(out.find("last step"), out.rfind("last step")) << "one last pass";

        std::vector<uint8_t> expected;
        int rejected = 0;
        for (const auto &entry : reference) {
            BookRecord r{};
            r.white_wins = held(entry.second.white);
            r.black_wins = held(entry.second.black);
            r.draws = held(entry.second.draws);
            r.flags = entry.second.flags;
            if (!keep_unless_draws_divisible_by_3(&r)) {
                rejected++;
                continue;
            }
            uint8_t pair[BookPairSize];
            std::memcpy(pair, entry.first.data(), BookKeySize);
            book_encode_record(&r, pair + BookKeySize);
            expected.insert(expected.end(), pair, pair + BookPairSize);
        }
        EXPECT_EQ(sorted.size() / BookPairSize, expected.size() / BookPairSize);
        EXPECT_TRUE(sorted == expected) << "the sorted file differs from the map";
        char summary[128];
        snprintf(summary, sizeof summary, "Records sorted: %zu. Rejected: %d\n",
                 expected.size() / BookPairSize, rejected);
        EXPECT_NE(out.find(summary), std::string::npos) << summary;
    }
}

// ---------------------------------------------------------------------------
// Failures
// ---------------------------------------------------------------------------

namespace {

// Ways to make a build fail.
enum class Fault {
    NoPgnFile,       // the PGN file does not exist
    PgnNotRegular,   // the PGN file is a directory
    PgnUnreadable,   // the PGN file opens but cannot be read
    NoDirectory,     // the working directory is gone: no room for run files
    ReadOnlyBook,    // the book is open for reading only
    RunFileTooLarge, // a run file cannot be written (file size limit)
    BookTooLarge,    // the new tree cannot be written (file size limit)
};

// Runs the build of pgn on the book at base in a child whose files may not
// grow beyond limit bytes; the child's output, its exit status in *status.
std::string build_in_child(const std::string &base, const std::string &dir, const std::string &pgn,
                           rlim_t limit, int *status) {
    return run_with_file_limit(
        dir + "/../child_output.txt", limit,
        [&] {
            if (chdir(dir.c_str()) != 0) return 10;
            DbHandle *dbh = book_open(base.c_str(), 16, BookLockExclusive);
            if (dbh == nullptr) return 11;
            return book_build(dbh, pgn.c_str(), 25, 20) == 0 ? 0 : 1;
        },
        status);
}

} // namespace

// Each failure stops the build with a message, without "Book creation
// finished.", leaves the old book as it was and no run file.
TEST(BookBuildFailures, OldBookStaysWhole) {
    struct Case {
        Fault fault;
        const char *message;
    } cases[] = {
        {Fault::NoPgnFile, "Error opening file\n"},
        {Fault::PgnNotRegular, " is not a regular file\n"},
        {Fault::PgnUnreadable, "Error: cannot read /proc/self/mem: Input/output error. "},
        {Fault::NoDirectory, "cannot create the run file file0.tmp: "},
        {Fault::ReadOnlyBook, "opened for reading only"},
        {Fault::RunFileTooLarge, "cannot write the run file file0.tmp: File too large. The book "
                                 "was not built"},
        {Fault::BookTooLarge, "Error: the new book could not be saved"},
    };
    const BookModel old = some_old_entries();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        const std::string base = scratch_book("build_failure");
        make_old_book(base, old);
        const std::vector<uint8_t> index_before = read_file(index_path(base));
        const std::string dir = scratch_directory("build_failure");
        std::string out;
        int result = 0;
        if (c.fault == Fault::RunFileTooLarge || c.fault == Fault::BookTooLarge) {
            // The run files of the game take 528 bytes. The journal of the
            // load, which saves the old leaf and records, ends at 3925; the
            // commit's own entries take it past 4000.
            rlim_t limit = c.fault == Fault::RunFileTooLarge ? 500 : 4000;
            out = build_in_child(base, dir, ThirtyPlies, limit, &result);
            EXPECT_TRUE(WIFEXITED(result)) << out;
            EXPECT_EQ(WEXITSTATUS(result), 1) << out;
        } else {
            DbHandle *dbh =
                book_open(base.c_str(), 16,
                          c.fault == Fault::ReadOnlyBook ? BookLockShared : BookLockExclusive);
            ASSERT_NE(dbh, nullptr);
            const std::string pgn = c.fault == Fault::NoPgnFile ? Fixtures + "no_such_file.pgn"
                                    : c.fault == Fault::PgnNotRegular ? Fixtures
                                    : c.fault == Fault::PgnUnreadable ? "/proc/self/mem"
                                                                      : ThirtyPlies;
            in_directory(dir, [&] {
                if (c.fault == Fault::NoDirectory) {
                    ASSERT_EQ(rmdir(dir.c_str()), 0);
                }
                out = capture_build(dbh, pgn, 25, 20, &result);
            });
            EXPECT_EQ(result, -1);
            book_close(dbh);
        }
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        EXPECT_EQ(out.find("Book creation finished."), std::string::npos) << out;
        EXPECT_TRUE(same_model(reopened(base), old));
        EXPECT_EQ(file_exists(journal_path(base).c_str()), 0);
        if (c.fault != Fault::BookTooLarge) {
            EXPECT_TRUE(read_file(index_path(base)) == index_before);
        }
        EXPECT_EQ(build_leftovers(dir), "");
    }
}

// Input that gives no position to store stops the build before the book is
// touched, with the reason and without "Book creation finished.": an empty
// file, binary data, the book's own index file, a ply limit below 2, and
// games whose every move the culling drops.
TEST(BookBuildFailures, NothingToStoreLeavesTheBook) {
    const std::string dir = scratch_directory("build_nothing");
    const std::string base = scratch_book("build_nothing");
    const BookModel old = some_old_entries();
    make_old_book(base, old);
    const std::vector<uint8_t> index_before = read_file(index_path(base));
    const std::vector<uint8_t> data_before = read_file(data_path(base));
    write_file(dir + "/empty.pgn", {});
    std::vector<uint8_t> noise(4096);
    std::mt19937 rng(7);
    for (uint8_t &byte : noise)
        byte = static_cast<uint8_t>(rng());
    write_file(dir + "/noise.bin", noise);
    // Each side's move lost as often as it won: w 1000 keeps none of them.
    const std::string even =
        "[Result \"1-0\"]\n\n1. e4 e5 1-0\n\n[Result \"0-1\"]\n\n1. e4 e5 0-1\n";
    write_file(dir + "/even.pgn", std::vector<uint8_t>(even.begin(), even.end()));
    struct Case {
        std::string pgn;
        int ply_limit;
        int win_percent;
        std::string message;
    };
    const Case cases[] = {
        {dir + "/empty.pgn", 25, 20, "Error: " + dir + "/empty.pgn holds no game move to store. "},
        {dir + "/noise.bin", 25, 20, "Error: " + dir + "/noise.bin holds no game move to store. "},
        {index_path(base), 25, 20, "Error: " + index_path(base) + " holds no game move to store. "},
        {ThirtyPlies, 0, 20, "Error: a ply limit of 0 stores no position. "},
        {ThirtyPlies, 1, 20, "Error: a ply limit of 1 stores no position. "},
        {ThirtyPlies, -5, 20, "Error: a ply limit of -5 stores no position. "},
        {dir + "/even.pgn", 25, 1000, "Error: the culling (w 1000) keeps no position. "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        DbHandle *dbh = book_open(base.c_str(), 16, BookLockExclusive);
        ASSERT_NE(dbh, nullptr) << BookStatusText;
        std::string out;
        int result = 0;
        in_directory(dir,
                     [&] { out = capture_build(dbh, c.pgn, c.ply_limit, c.win_percent, &result); });
        EXPECT_EQ(result, -1);
        EXPECT_NE(out.find(c.message + "The book was not built and is unchanged.\n"),
                  std::string::npos)
            << out;
        EXPECT_EQ(out.find("Book creation finished."), std::string::npos) << out;
        ASSERT_EQ(book_close(dbh), 0) << BookStatusText;
        EXPECT_TRUE(read_file(index_path(base)) == index_before);
        EXPECT_TRUE(read_file(data_path(base)) == data_before);
        EXPECT_EQ(file_exists(journal_path(base).c_str()), 0);
        EXPECT_EQ(build_leftovers(dir), "");
    }
    EXPECT_TRUE(same_model(reopened(base), old));
    remove_book(base);
}
