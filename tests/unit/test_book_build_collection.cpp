// Book building on the shared collection of real games: the built book
// against a reference made from Debian's pgn-extract, which plays the games
// with its own move code and writes every position as EPD; and a build
// killed with SIGKILL at random moments, after which the book must open
// sound and be either the book before the build or the finished one.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "board/board.h"
#include "book/book.h"
#include "platform/platform.h"
#include "search/search.h"
#include "tests/unit/book_support.h"
#include "tests/unit/import_support.h"

namespace {

const char *const Collection = ZORBEL_SHARED_DATA "/games.pgn";
const char *const PgnExtractPaths[] = {"/usr/games/pgn-extract", "/usr/bin/pgn-extract"};
const std::string SevenGames = ZORBEL_FIXTURES "/book/build/seven_games.pgn";

constexpr int PlyLimit = DefaultPlyLimit;
constexpr int WinPercent = DefaultWinPercent;
constexpr int ShownMismatches = 5;
constexpr int KillRounds = 12;
// The random games that stand in for the collection when it is absent.
constexpr int StandInGames = 20000, StandInPlies = 60;

// Counts and flags of a pair as the reference folds them.
struct Totals {
    uint32_t white, black, draws;
    uint8_t flags;
};

// The key of a position given by its four EPD fields. The FEN reader keeps
// an en-passant square only where a pawn can take, as the engine's own
// positions do, so pgn-extract's squares after every double step need no
// care here.
uint64_t position_key(const std::string &fields) {
    EXPECT_TRUE(parse_fen_epd(fields.c_str(), nullptr)) << fields;
    return HashGlob;
}

// The first four fields of an EPD line, and its c1 (result) operation.
void split_epd(const char *line, std::string *fields, std::string *result) {
    const char *p = line;
    for (int blanks = 0; *p && *p != '\n'; p++)
        if (*p == ' ' && ++blanks == 4) break;
    *fields = std::string(line, static_cast<size_t>(p - line));
    result->clear();
    if (const char *c1 = std::strstr(p, "; c1 ")) {
        c1 += 5;
        const char *end = std::strchr(c1, ';');
        if (end != nullptr) *result = std::string(c1, static_cast<size_t>(end - c1));
    }
}

// Folds one game's pairs (position before, position after) of plies 1 to
// PlyLimit - 1 into reference.
void add_game(const std::vector<std::string> &positions, const std::string &result,
              std::map<KeyBytes, Totals> *reference) {
    uint64_t before = 0;
    for (size_t ply = 0; ply < positions.size() && ply < static_cast<size_t>(PlyLimit); ply++) {
        uint64_t after = position_key(positions[ply]);
        if (ply > 0) {
            KeyBytes key = key_bytes(book_make_key(static_cast<uint16_t>(before), after));
            Totals &t = (*reference)[key];
            t.white += result == "1-0";
            t.black += result == "0-1";
            t.draws += result == "1/2-1/2";
            // White to move after the move: black made it.
            if (positions[ply].find(" w ") != std::string::npos) t.flags |= 0x80;
        }
        before = after;
    }
}

// The book pgn-extract's positions give, culled by the build's rule; false
// when pgn-extract could not be run.
bool reference_book(const char *tool, BookModel *model) {
    const std::string command =
        std::string("'") + tool + "' -s -Wepd '" + Collection + "' 2>/dev/null";
    FILE *stream = popen(command.c_str(), "r");
    if (stream == nullptr) return false;
    std::map<KeyBytes, Totals> reference;
    std::vector<std::string> positions;
    std::string result, fields, line_result;
    static char line[8192];
    bool more = true;
    while (more) {
        more = fgets(line, sizeof line, stream) != nullptr;
        if (!more || line[0] == '\n') {
            add_game(positions, result, &reference);
            positions.clear();
            continue;
        }
        split_epd(line, &fields, &line_result);
        if (positions.empty()) result = line_result;
        positions.push_back(fields);
    }
    int status = pclose(stream);
    model->clear();
    for (const auto &entry : reference) {
        const Totals &t = entry.second;
        const bool black = t.flags & 0x80;
        const uint32_t wins = black ? t.black : t.white, losses = black ? t.white : t.black;
        if (wins * 100 / WinPercent < losses) continue;
        BookRecord r{};
        r.white_wins = static_cast<uint16_t>(t.white > 65535 ? 65535 : t.white);
        r.black_wins = static_cast<uint16_t>(t.black > 65535 ? 65535 : t.black);
        r.draws = static_cast<uint16_t>(t.draws > 65535 ? 65535 : t.draws);
        r.flags = t.flags;
        (*model)[entry.first] = r;
    }
    write_start_position();
    setup_position(1);
    return status == 0;
}

const char *find_pgn_extract() {
    for (const char *path : PgnExtractPaths)
        if (access(path, X_OK) == 0) return path;
    return nullptr;
}

bool have_collection() {
    return access(Collection, R_OK) == 0;
}

// Builds pgn into a new book at base from the working directory dir; the
// build's output. The book is closed afterwards.
std::string build_book(const std::string &base, const std::string &dir, const std::string &pgn,
                       int *result) {
    DbHandle *dbh = fresh_book(base, BookAdminCacheSets);
    EXPECT_NE(dbh, nullptr) << BookStatusText;
    *result = -1;
    if (dbh == nullptr) return "";
    char old[4096];
    EXPECT_NE(getcwd(old, sizeof old), nullptr);
    EXPECT_EQ(chdir(dir.c_str()), 0);
    std::string out = capture_build(dbh, pgn, PlyLimit, WinPercent, result);
    EXPECT_EQ(chdir(old), 0);
    EXPECT_EQ(book_close(dbh), 0) << BookStatusText;
    write_start_position();
    setup_position(1);
    return out;
}

// The checked tree of the book at base.
bool open_contents(const std::string &base, BookModel *model, std::string *why) {
    DbHandle *dbh = book_open(base.c_str(), 64, BookLockExclusive);
    if (dbh == nullptr) {
        *why = std::string("does not open: ") + BookStatusText;
        return false;
    }
    bool ok = read_whole_tree(dbh, model);
    *why = ok ? check_tree(dbh, *model) : std::string("unreadable: ") + BookStatusText;
    book_close(dbh);
    return ok && why->empty();
}

} // namespace

// Every entry of the built book, and nothing else, is a pair that
// pgn-extract's positions give, with the same counts and side.
TEST(BookBuildCollection, BookAsPgnExtractPlaysTheGames) {
    if (!have_collection()) GTEST_SKIP() << "no shared game collection at " << Collection;
    const char *tool = find_pgn_extract();
    if (tool == nullptr) GTEST_SKIP() << "pgn-extract is not installed";
    BookModel expected;
    ASSERT_TRUE(reference_book(tool, &expected));

    const std::string dir = scratch_directory("build_collection");
    const std::string base = scratch_book("build_collection");
    int result = -1;
    std::string out = build_book(base, dir, Collection, &result);
    ASSERT_EQ(result, 0) << out.substr(out.size() > 2000 ? out.size() - 2000 : 0);
    EXPECT_NE(out.find("\rFinished parsing GAME 23086\n"), std::string::npos);
    EXPECT_EQ(out.find("WARNING!"), std::string::npos);
    EXPECT_NE(out.find(" + "), std::string::npos) << "the collection makes several runs";
    char summary[64];
    snprintf(summary, sizeof summary, "Records sorted: %zu.", expected.size());
    EXPECT_NE(out.find(summary), std::string::npos) << summary;
    EXPECT_EQ(build_leftovers(dir), "");

    BookModel built;
    std::string why;
    ASSERT_TRUE(open_contents(base, &built, &why)) << why;
    EXPECT_EQ(built.size(), expected.size());
    int mismatches = 0;
    for (const auto &entry : expected) {
        auto found = built.find(entry.first);
        bool same = found != built.end() && same_record(found->second, entry.second);
        if (same || ++mismatches > ShownMismatches) continue;
        ADD_FAILURE() << "entry " << mismatches << ": "
                      << (found == built.end() ? "missing from the book"
                                               : "counts or flags differ");
    }
    EXPECT_EQ(mismatches, 0);
    remove_book(base);
}

namespace {

// Moments of a build, as its output shows them.
const char *const ChildReady = "child ready\n";
const char *const LoadBegins = "Bulk-loading B-tree from";
const char *const MergeBegins = "Merging temporary files...";
const char *const ChildDone = "child done\n";

// Starts a child that opens the book at base and builds the games of pgn
// into it from dir, then says so.
OutputChild start_build(const std::string &base, const std::string &dir, const std::string &pgn) {
    return start_output_child([&base, &dir, &pgn]() {
        if (chdir(dir.c_str()) != 0) return 7;
        DbHandle *dbh = book_open(base.c_str(), BookAdminCacheSets, BookLockExclusive);
        if (dbh == nullptr) return 2;
        fputs(ChildReady, stdout);
        int r = book_build(dbh, pgn.c_str(), PlyLimit, WinPercent);
        if (r == 0) fputs(ChildDone, stdout);
        book_close(dbh);
        return r == 0 ? 0 : 3;
    });
}

} // namespace

// A build killed at any moment leaves the book it started from, or the
// finished one once it has committed; never a mix, and nothing of its run
// files in the working directory. Some
// kills fall anywhere, some in the merge, and some while the new tree is
// loaded and committed, where the old book must be rolled back from the
// journal. Without the shared collection, random games of about its size
// stand in for it.
TEST(BookBuildCollection, KilledAtRandomMoments) {
    const std::string dir = scratch_directory("build_killed");
    std::string games = Collection;
    if (!have_collection()) {
        games = dir + "/random.pgn";
        write_text(games, random_games(StandInGames, StandInPlies, 1848, false));
    }
    // The book before: a small one of its own.
    const std::string base = scratch_book("build_killed");
    int result = -1;
    build_book(base, dir, SevenGames, &result);
    ASSERT_EQ(result, 0);
    BookModel finished, before;
    std::string why;
    ASSERT_TRUE(open_contents(base, &before, &why)) << why;
    const std::vector<uint8_t> index = read_file(index_path(base)),
                               data = read_file(data_path(base));
    // The book after a whole build, and how long the build and its load take.
    const std::string finished_base = scratch_book("build_finished");
    write_file(index_path(finished_base), index);
    write_file(data_path(finished_base), data);
    OutputChild whole = start_build(finished_base, dir, games);
    ASSERT_TRUE(wait_for_output(&whole, ChildReady));
    const uint32_t started = tick_count_ms();
    ASSERT_TRUE(wait_for_output(&whole, LoadBegins)) << whole.seen;
    const uint32_t loading = tick_count_ms();
    ASSERT_TRUE(wait_for_output(&whole, ChildDone)) << whole.seen;
    const uint32_t duration = tick_count_ms() - started + 1, load = tick_count_ms() - loading + 1;
    finish_child(&whole);
    ASSERT_TRUE(open_contents(finished_base, &finished, &why)) << why;
    remove_book(finished_base);

    std::mt19937 rng(2718);
    int rolled_back = 0;
    for (int round = 0; round < KillRounds; round++) {
        write_file(index_path(base), index);
        write_file(data_path(base), data);
        std::remove(journal_path(base).c_str());
        OutputChild child = start_build(base, dir, games);
        ASSERT_TRUE(wait_for_output(&child, ChildReady)) << "the child did not start";
        // 1. Anywhere; 2. in the merge; 3. while the tree is loaded.
        const char *moment = round % 3 == 0   ? ChildReady
                             : round % 3 == 1 ? MergeBegins
                                              : LoadBegins;
        const uint32_t span = round % 3 == 0 ? duration : round % 3 == 1 ? duration / 4 : load;
        wait_for_output(&child, moment);
        const uint32_t delay = rng() % span;
        sleep_ms(static_cast<int>(delay));
        kill(child.pid, SIGKILL);
        finish_child(&child);
        const bool returned = child.seen.find(ChildDone) != std::string::npos;

        SCOPED_TRACE("round " + std::to_string(round) + ", killed " + std::to_string(delay) +
                     " ms after \"" + moment + "\"; build " + std::to_string(duration) +
                     " ms, load " + std::to_string(load) + " ms");
        rolled_back += file_exists(journal_path(base).c_str()) == 1;
        BookModel found;
        ASSERT_TRUE(open_contents(base, &found, &why)) << why;
        EXPECT_EQ(file_exists(journal_path(base).c_str()), 0);
        const bool is_before = same_model(found, before), is_finished = same_model(found, finished);
        EXPECT_TRUE(is_before || is_finished) << found.size() << " entries";
        if (returned) {
            EXPECT_TRUE(is_finished) << "the build returned but its book is not there";
        }
        // The run files have no names: nothing of them outlives the kill.
        EXPECT_EQ(build_leftovers(dir), "");
    }
    EXPECT_GT(rolled_back, 0) << "no kill fell inside the load of the new tree";
    remove_book(base);
}
